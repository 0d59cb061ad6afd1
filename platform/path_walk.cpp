#include "platform/path_walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>

#include "platform/file_fault.h"

namespace pelq {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxSymlinks = 40;  // as the kernel's ELOOP limit

std::string RefusalText(const std::string& node, const struct stat& st) {
    std::string what = S_ISLNK(st.st_mode)    ? "シンボリックリンク"
                       : S_ISFIFO(st.st_mode) ? " FIFO "
                                              : "ファイル";
    return node + " は他のユーザーが書き込めるフォルダーにある他のユーザーの" + what + "です";
}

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
    struct stat self {}, here {};
    if (::stat("/proc/self/fd", &self) != 0 || ::fstat(dir, &here) != 0 || !SameNode(self, here)) return std::nullopt;
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::atoi(name.c_str());
}

Fd OpenFolder(int dir, const char* name) {
    Fd fd(OpenAt(dir, name, O_PATH | O_DIRECTORY));
    if (!fd) ThrowErrno();
    return fd;
}

}  // namespace

bool TrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

bool OthersCanWrite(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !TrustedOwner(folder.st_uid);
}

bool SameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string Shortened(const std::string& name) { return name.size() > 200 ? name.substr(0, 200) : name; }

PathEnd WalkPath(const fs::path& target) {
    const std::string path = target.string();
    if (path.empty()) throw FileFault(ENOENT);
    Fd dir = OpenFolder(AT_FDCWD, path.front() == '/' ? "/" : ".");
    std::string shown = path.front() == '/' ? "" : ".";  // the folder's path, for messages
    std::deque<std::string> parts = SplitPath(path);
    if (parts.empty()) throw FileFault(EISDIR);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        if (part == "." && !last) continue;
        const std::string node = shown + "/" + part;

        struct stat folder {};
        if (::fstat(dir.Get(), &folder) != 0) ThrowErrno();
        PathEnd end;
        end.shared = OthersCanWrite(folder);
        struct stat info {};
        if (::fstatat(dir.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                end.dir = std::move(dir);
                end.name = part;
                return end;
            }
            ThrowErrno();
        }
        // Folders on the way are opened by descriptor and need no such rule.
        if (end.shared && (last || S_ISLNK(info.st_mode)) && !TrustedOwner(info.st_uid)) {
            throw FileFault(RefusalText(node, info));
        }

        if (S_ISLNK(info.st_mode)) {
            if (last) {
                if (const std::optional<int> own = OwnDescriptor(dir.Get(), part)) {
                    end.own = Fd(::fcntl(*own, F_DUPFD_CLOEXEC, 0));
                    if (!end.own) ThrowErrno();
                    return end;
                }
            }
            if (++links > kMaxSymlinks) throw FileFault(ELOOP);
            // Read through a descriptor of this very link, so that a link
            // swapped in after the check above is not the one followed.
            Fd link(OpenAt(dir.Get(), part.c_str(), O_PATH | O_NOFOLLOW));
            struct stat again {};
            if (!link || ::fstat(link.Get(), &again) != 0 || !SameNode(info, again) || !S_ISLNK(again.st_mode)) {
                throw FileFault(EAGAIN);
            }
            char buf[PATH_MAX];
            const ssize_t n = ::readlinkat(link.Get(), "", buf, sizeof buf);
            if (n < 0) ThrowErrno();
            if (static_cast<std::size_t>(n) >= sizeof buf) throw FileFault(ENAMETOOLONG);
            const std::string to(buf, static_cast<std::size_t>(n));
            std::deque<std::string> more = SplitPath(to);
            if (to.empty()) throw FileFault(ENOENT);
            if (to.front() == '/') {
                dir = OpenFolder(AT_FDCWD, "/");
                shown.clear();
            }
            parts.insert(parts.begin(), more.begin(), more.end());
            if (parts.empty()) throw FileFault(EISDIR);
            continue;
        }
        if (!last) {
            if (!S_ISDIR(info.st_mode)) throw FileFault(ENOTDIR);
            Fd next(OpenAt(dir.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
            if (!next) ThrowErrno();
            dir = std::move(next);
            shown = part == ".." ? fs::path(shown).parent_path().string() : node;
            continue;
        }

        // The final node, not a symlink.
        if (S_ISDIR(info.st_mode)) throw FileFault(EISDIR);
        end.dir = std::move(dir);
        end.name = part;
        end.exists = true;
        end.info = info;
        return end;
    }
    throw FileFault(EISDIR);  // a path of "." alone, or ending in "/."
}

}  // namespace pelq
