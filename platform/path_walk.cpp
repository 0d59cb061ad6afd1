#include "platform/path_walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>

#include "platform/error.h"
#include "platform/file_fault.h"
#include "platform/i18n.h"

namespace pelq {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxSymlinks = 40;  // as the kernel's ELOOP limit

std::deque<std::string> SplitPath(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        if (slash > pos) parts.emplace_back(path, pos, slash - pos);
        pos = slash + 1;
    }
    return parts;
}

// The descriptor N when the folder is this process's /proc/self/fd and the
// name a number.
std::optional<int> OwnDescriptor(int dir, const std::string& name) {
    struct statfs fsInfo {};
    if (::fstatfs(dir, &fsInfo) != 0 || fsInfo.f_type != PROC_SUPER_MAGIC) return std::nullopt;
    struct stat self {};
    struct stat here {};
    if (::stat("/proc/self/fd", &self) != 0 || ::fstat(dir, &here) != 0 || !SameNode(self, here)) {
        return std::nullopt;
    }
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::atoi(name.c_str());
}

Fd OpenStart(const char* name) {
    Fd fd(OpenAt(AT_FDCWD, name, O_PATH | O_DIRECTORY));
    if (!fd) ThrowErrno();
    return fd;
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder + "/" + Printable(name);
}

}  // namespace

bool TrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

bool OthersCanWrite(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !TrustedOwner(folder.st_uid);
}

bool SameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string OwnerName(uid_t uid) {
    char buf[1024];
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr)
        return Printable(found->pw_name);
    return "uid " + std::to_string(uid);
}

std::string KindOf(const struct stat& st) {
    switch (st.st_mode & S_IFMT) {
    // TRANSLATORS: the kinds of file system node, put into the messages
    // below; a word in Latin letters is spaced as it stands among Japanese.
    case S_IFLNK: return _("symbolic link");
    case S_IFIFO: return _("FIFO");
    case S_IFDIR: return _("folder");
    case S_IFSOCK: return _("socket");
    case S_IFCHR:
    case S_IFBLK: return _("device");
    default: return _("file");
    }
}

std::string ForeignNodeText(const std::string& node, const struct stat& st, std::string_view what) {
    return Format(_("{file} is another user's ({owner}) {kind} in a folder other users can write"),
                  {{"file", node},
                   {"owner", OwnerName(st.st_uid)},
                   {"kind", what.empty() ? KindOf(st) : std::string(what)}});
}

std::string UntrustedContentText(const std::string& node, const struct stat& st, std::string_view what) {
    if (!TrustedOwner(st.st_uid)) return ForeignNodeText(node, st, what);
    const std::string kind = what.empty() ? KindOf(st) : std::string(what);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return Format(_("{file} is a {kind} other users can write (mode {mode})"),
                      {{"file", node}, {"kind", kind}, {"mode", mode}});
    }
    // Another name for a file that only its owner can read gives nobody
    // what it holds (and one they made must not lock its owner out).
    if (st.st_nlink > 1 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0) return MoreNamesText(node, st, what);
    return {};
}

std::string MoreNamesText(const std::string& node, const struct stat& st, std::string_view what) {
    return Format(_("{file} is a {kind} with other names too (hard links) in a folder other users can write "
                    "(links {links})"),
                  {{"file", node},
                   {"kind", what.empty() ? KindOf(st) : std::string(what)},
                   {"links", std::to_string(st.st_nlink)}});
}

std::string PathEnd::Shown() const { return Joined(dirShown, name); }

std::string Shortened(const std::string& name) { return name.size() > 200 ? name.substr(0, 200) : name; }

int ReopenNode(const PathEnd& end, int flags) {
    const std::string proc = "/proc/self/fd/" + std::to_string(end.node.Get());
    int fd = OpenAt(AT_FDCWD, proc.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    // No /proc: by name, and only if the name still holds the node.
    fd = OpenAt(end.dir.Get(), end.name.c_str(), flags);
    if (fd < 0) return fd;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !SameNode(opened, end.info)) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

PathEnd WalkPath(const fs::path& target) {
    const std::string path = target.string();
    if (path.empty()) throw FileFault(ENOENT);
    Fd dir = OpenStart(path.front() == '/' ? "/" : ".");
    std::string shown = path.front() == '/' ? "" : ".";  // the folder's path, for messages
    // The folder `dir` as it was met: its owner, and whether the folder it
    // was met in is shared. The start ("/", the working folder) was chosen,
    // not met.
    struct stat dirInfo {};
    bool dirMetInShared = false;
    std::deque<std::string> parts = SplitPath(path);
    if (parts.empty()) throw FileFault(EISDIR);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        if (part == "." && !last) continue;
        const std::string node = Joined(shown, part);

        struct stat folder {};
        if (::fstat(dir.Get(), &folder) != 0) ThrowErrno();
        const bool shared = OthersCanWrite(folder);
        // The file lands in this folder: swapped in by a rename in a shared
        // folder (another user's folder at a name of the caller's), it is
        // not where the caller meant to write.
        if (last && dirMetInShared && !TrustedOwner(dirInfo.st_uid)) {
            throw FileFault(ForeignNodeText(shown, dirInfo));
        }
        Fd opened(OpenAt(dir.Get(), part.c_str(), O_PATH | O_NOFOLLOW));
        if (!opened) {
            if (errno == ENOENT && last) {
                PathEnd end;
                end.dir = std::move(dir);
                end.dirShown = shown;
                end.name = part;
                end.shared = shared;
                return end;
            }
            ThrowErrno();
        }
        struct stat info {};
        if (::fstat(opened.Get(), &info) != 0) ThrowErrno();
        if (shared && (last || S_ISLNK(info.st_mode)) && !TrustedOwner(info.st_uid)) {
            throw FileFault(ForeignNodeText(node, info));
        }
        // A symlink, FIFO or device of root's or the caller's with another
        // name: another user may have made this one (a hard link, where
        // protected_hardlinks is off) to lead a write where they choose. A
        // regular file is replaced, not written through; its readers judge it.
        if (shared && (last || S_ISLNK(info.st_mode)) && info.st_nlink > 1 && !S_ISREG(info.st_mode) &&
            !S_ISDIR(info.st_mode)) {
            throw FileFault(MoreNamesText(node, info));
        }

        if (S_ISLNK(info.st_mode)) {
            if (last) {
                if (const std::optional<int> own = OwnDescriptor(dir.Get(), part)) {
                    PathEnd end;
                    end.own = Fd(::fcntl(*own, F_DUPFD_CLOEXEC, 0));
                    if (!end.own) ThrowErrno();
                    return end;
                }
            }
            if (++links > kMaxSymlinks) throw FileFault(ELOOP);
            char buf[PATH_MAX];
            const ssize_t n = ::readlinkat(opened.Get(), "", buf, sizeof buf);
            if (n < 0) ThrowErrno();
            if (static_cast<std::size_t>(n) >= sizeof buf) throw FileFault(ENAMETOOLONG);
            const std::string to(buf, static_cast<std::size_t>(n));
            std::deque<std::string> more = SplitPath(to);
            if (to.empty()) throw FileFault(ENOENT);
            if (to.front() == '/') {
                dir = OpenStart("/");
                shown.clear();
                dirMetInShared = false;
            }
            parts.insert(parts.begin(), more.begin(), more.end());
            if (parts.empty()) throw FileFault(EISDIR);
            continue;
        }
        if (!last) {
            if (!S_ISDIR(info.st_mode)) throw FileFault(ENOTDIR);
            dir = std::move(opened);
            dirInfo = info;
            dirMetInShared = shared;
            shown = part == ".." ? fs::path(shown).parent_path().string() : node;
            continue;
        }

        // The final node, not a symlink.
        if (S_ISDIR(info.st_mode)) throw FileFault(EISDIR);
        PathEnd end;
        end.dir = std::move(dir);
        end.dirShown = shown;
        end.name = part;
        end.shared = shared;
        end.exists = true;
        end.node = std::move(opened);
        end.info = info;
        return end;
    }
    throw FileFault(EISDIR);  // a path of "." alone, or ending in "/."
}

}  // namespace pelq
