#include "platform/safefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>

#include "platform/error.h"
#include "platform/fd.h"
#include "platform/fatal_signal.h"

namespace pelq {
namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_namedTempFiles{false};

constexpr std::size_t kBufferLimit = 64 * 1024;
constexpr int kMaxSymlinks = 40;  // as the kernel's ELOOP limit
constexpr auto kLockWait = std::chrono::seconds(5);

// A failure with a reason of our own rather than an errno.
struct Refusal {
    std::string reason;
};

// Whether someone other than the caller (and root) can add, remove or swap
// names in the folder.
bool Trusted(uid_t owner) { return owner == ::geteuid() || owner == 0; }

bool OthersCanWrite(const struct stat& dir) {
    return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !Trusted(dir.st_uid);
}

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

bool SameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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

// Up to 200 bytes of `name`, so that what is added stays within NAME_MAX.
std::string Shortened(const std::string& name) { return name.size() > 200 ? name.substr(0, 200) : name; }

constexpr std::string_view kSuffixChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 8;

std::string RandomSuffix() {
    unsigned char bytes[kSuffixLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto t = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(t >> (i * 5));
    }
    std::string s;
    for (unsigned char b : bytes) s += kSuffixChars[b % kSuffixChars.size()];
    return s;
}

}  // namespace

struct AtomicFileWriter::State {
    enum class Mode { Replace, Direct };
    Mode mode = Mode::Replace;
    Fd dir;             // the target's folder (O_PATH), found once
    std::string name;   // the target's name in it
    bool exists = false;
    mode_t finalMode = 0600;
    Fd out;             // the temporary file, or the device / descriptor
    std::string tempName;  // a named temporary file's name, else empty
    SignalCleanup tempCleanup;
    Fd lock;
    std::string lockName;
    SignalCleanup lockCleanup;
};

namespace {

// Walks `target` one name at a time from "/" or the working folder, as the
// kernel would, applying the shared-folder rules to every symlink met and to
// the final node. Fills dir, name, exists, and for a target written into as
// it stands, mode and out.
void Resolve(const fs::path& target, AtomicFileWriter::State& st) {
    const std::string path = target.string();
    if (path.empty()) throw ENOENT;
    Fd dir(OpenAt(AT_FDCWD, path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY));
    if (!dir) throw errno;
    std::string shown = path.front() == '/' ? "" : ".";  // the folder's path, for messages
    std::deque<std::string> parts = SplitPath(path);
    if (parts.empty()) throw EISDIR;
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        if (part == "." && !last) continue;
        const std::string node = shown + "/" + part;

        struct stat folder {};
        if (::fstat(dir.Get(), &folder) != 0) throw errno;
        struct stat info {};
        if (::fstatat(dir.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                st.dir = std::move(dir);
                st.name = part;
                st.exists = false;
                return;
            }
            throw errno;
        }
        // Another user's node in such a folder may have been planted to
        // redirect the write; root's cannot have been. Folders on the way
        // are opened by descriptor and need no such rule.
        const bool shared = OthersCanWrite(folder);
        if (shared && (last || S_ISLNK(info.st_mode)) && !Trusted(info.st_uid)) {
            throw Refusal{RefusalText(node, info)};
        }

        if (S_ISLNK(info.st_mode)) {
            if (last) {
                if (const std::optional<int> own = OwnDescriptor(dir.Get(), part)) {
                    const int fd = ::fcntl(*own, F_DUPFD_CLOEXEC, 0);
                    if (fd < 0) throw errno;
                    st.mode = AtomicFileWriter::State::Mode::Direct;
                    st.out = Fd(fd);
                    return;
                }
            }
            if (++links > kMaxSymlinks) throw ELOOP;
            // Read through a descriptor of this very link, so that a link
            // swapped in after the check above is not the one followed.
            Fd link(OpenAt(dir.Get(), part.c_str(), O_PATH | O_NOFOLLOW));
            struct stat again {};
            if (!link || ::fstat(link.Get(), &again) != 0 || !SameNode(info, again) || !S_ISLNK(again.st_mode)) {
                throw EAGAIN;
            }
            char buf[PATH_MAX];
            const ssize_t n = ::readlinkat(link.Get(), "", buf, sizeof buf);
            if (n < 0) throw errno;
            if (static_cast<std::size_t>(n) >= sizeof buf) throw ENAMETOOLONG;
            const std::string to(buf, static_cast<std::size_t>(n));
            std::deque<std::string> more = SplitPath(to);
            if (to.empty()) throw ENOENT;
            if (to.front() == '/') {
                dir = Fd(OpenAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY));
                if (!dir) throw errno;
                shown.clear();
            }
            parts.insert(parts.begin(), more.begin(), more.end());
            if (parts.empty()) throw EISDIR;
            continue;
        }
        if (!last) {
            if (!S_ISDIR(info.st_mode)) throw ENOTDIR;
            Fd next(OpenAt(dir.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
            if (!next) throw errno;
            dir = std::move(next);
            shown = part == ".." ? fs::path(shown).parent_path().string() : node;
            continue;
        }

        // The final node, not a symlink.
        if (S_ISDIR(info.st_mode)) throw EISDIR;
        if (!S_ISREG(info.st_mode)) {
            Fd fd(OpenAt(dir.Get(), part.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY));
            if (!fd) throw errno;
            struct stat opened {};
            if (::fstat(fd.Get(), &opened) != 0) throw errno;
            if (S_ISREG(opened.st_mode) || (shared && !Trusted(opened.st_uid))) throw EAGAIN;
            st.mode = AtomicFileWriter::State::Mode::Direct;
            st.out = std::move(fd);
            return;
        }
        // Renaming would replace a file its owner made read-only; writing
        // into it in place would fail, and so does this.
        if (::faccessat(dir.Get(), part.c_str(), W_OK, AT_EACCESS) != 0) throw errno;
        st.dir = std::move(dir);
        st.name = part;
        st.exists = true;
        if (info.st_uid == ::geteuid()) st.finalMode = info.st_mode & 07777;
        return;
    }
    throw EISDIR;  // a path of "." alone, or ending in "/."
}

// Under the lock, hidden names ".<name>.XXXXXXXX" of the caller's own are
// what a save killed outright (SIGKILL between its link and its rename, or
// with a named temporary file) left behind: copies of the file, removed.
void RemoveLeftCopies(int dir, const std::string& name) {
    const int fd = OpenAt(dir, ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return;
    }
    const std::string prefix = "." + Shortened(name) + ".";
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view n = entry->d_name;
        if (n.size() != prefix.size() + kSuffixLength || !n.starts_with(prefix)) continue;
        if (n.substr(prefix.size()).find_first_not_of(kSuffixChars) != std::string_view::npos) continue;
        struct stat info {};
        if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

namespace {

// The whole content of `fd`, read 64 KiB at a time; 0, the errno that
// stopped the read, or EFBIG beyond maxBytes.
int ReadAll(int fd, std::size_t maxBytes, std::string& content) {
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        const auto piece = static_cast<std::size_t>(n);
        if (piece > maxBytes - content.size()) return EFBIG;
        content.append(buf, piece);
    }
}

}  // namespace

std::string ReadWholeFile(const fs::path& path, std::size_t maxBytes) {
    // Opened without waiting for a writer: a FIFO that nobody writes (one
    // planted in a shared folder) reads as empty instead of hanging.
    Fd fd(OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd) throw SystemError(path.string() + std::string(kMsgCannotRead), errno);
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw SystemError(path.string() + std::string(kMsgCannotRead), errno);
    }
    std::string content;
    if (const int err = ReadAll(fd.Get(), maxBytes, content); err != 0) {
        throw SystemError(path.string() + std::string(kMsgCannotRead), err);
    }
    return content;
}

bool FileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void UseNamedTempFilesForTesting(bool on) noexcept { g_namedTempFiles.store(on); }

void WriteFileAtomically(const fs::path& target, std::string_view content, mode_t newFileMode) {
    AtomicFileWriter writer(target, newFileMode);
    writer.Write(content);
    writer.Commit();
}

AtomicFileWriter::AtomicFileWriter(fs::path target, mode_t newFileMode, Lock lock)
    : target_(std::move(target)), state_(std::make_unique<State>()) {
    State& st = *state_;
    st.finalMode = newFileMode & 07777;
    try {
        Resolve(target_, st);
    } catch (int err) {
        Fail(err);
    } catch (const Refusal& r) {
        Abandon();
        throw Error(target_.string() + std::string(kMsgCannotWrite) + " (" + r.reason + ")");
    }
    buffer_.reserve(kBufferLimit);
    if (st.mode == State::Mode::Direct) return;

    if (lock == Lock::Exclusive) {
        st.lockName = Shortened(st.name) + ".lock";
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        for (;;) {
            // A lock file this writer makes is removed by a signal from the
            // moment it exists; one that another holds is left to it.
            std::optional<SignalsHeldBack> heldBack(std::in_place);
            // O_NONBLOCK: a FIFO planted at the lock's name must not hang us.
            Fd fd(OpenAt(st.dir.Get(), st.lockName.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600));
            if (!fd) Fail(errno);
            struct stat opened {};
            if (::fstat(fd.Get(), &opened) != 0) Fail(errno);
            if (!S_ISREG(opened.st_mode)) Fail(EINVAL);
            bool held = false;
            while (!held) {
                if (!heldBack) heldBack.emplace();
                if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
                    held = true;
                } else if (errno == EWOULDBLOCK || errno == EINTR) {
                    heldBack.reset();  // another holds it: not ours to remove
                    if (std::chrono::steady_clock::now() >= deadline) {
                        Abandon();
                        throw Error(target_.string() + " に書き込めません (ほかの保存が " +
                                    std::to_string(kLockWait.count()) + " 秒たっても終わりません。ロックファイル " +
                                    st.lockName + ")");
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                } else {
                    Fail(errno);
                }
            }
            // The holder before us removes the file as it lets go; a lock on
            // a file no longer under that name guards nothing.
            struct stat named {};
            if (::fstatat(st.dir.Get(), st.lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameNode(named, opened)) {
                st.lockCleanup = SignalCleanup::RemoveFile(st.dir.Get(), st.lockName);
                st.lock = std::move(fd);
                RemoveLeftCopies(st.dir.Get(), st.name);
                break;
            }
        }
    }

    if (!g_namedTempFiles.load()) {
        const int fd = OpenAt(st.dir.Get(), ".", O_TMPFILE | O_WRONLY, 0600);
        if (fd >= 0) {
            st.out = Fd(fd);
            return;
        }
        // No O_TMPFILE on this file system (or kernel): a named file instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
    }
    for (int attempt = 0;; ++attempt) {
        std::string name = "." + Shortened(st.name) + "." + RandomSuffix();
        // Registered before it exists, so that no signal can come between.
        SignalCleanup cleanup = SignalCleanup::RemoveFile(st.dir.Get(), name);
        const int fd = OpenAt(st.dir.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            st.out = Fd(fd);
            st.tempName = std::move(name);
            st.tempCleanup = std::move(cleanup);
            return;
        }
        if (errno != EEXIST || attempt > 100) {
            cleanup.Release();
            Fail(errno);
        }
        cleanup.Release();
    }
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() noexcept {
    if (!state_) return;
    State& st = *state_;
    st.out.Reset();
    if (!st.tempName.empty()) {
        ::unlinkat(st.dir.Get(), st.tempName.c_str(), 0);
        st.tempName.clear();
    }
    st.tempCleanup.Release();
    if (st.lock) {
        ::unlinkat(st.dir.Get(), st.lockName.c_str(), 0);
        st.lock.Reset();  // lets go of the lock after the name is gone
    }
    st.lockCleanup.Release();
}

std::string AtomicFileWriter::ReadCurrent(std::size_t maxBytes) {
    State& st = *state_;
    std::string content;
    if (st.mode == State::Mode::Direct || !st.exists) return content;
    Fd fd(OpenAt(st.dir.Get(), st.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT) return content;
        Fail(errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) Fail(errno);
    if (!S_ISREG(info.st_mode)) Fail(EAGAIN);
    if (const int err = ReadAll(fd.Get(), maxBytes, content); err != 0) Fail(err);
    return content;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (!state_->out) Fail(EBADF);
    if (buffer_.size() + bytes.size() <= kBufferLimit) {
        buffer_.append(bytes);
        return;
    }
    FlushBuffer();
    if (bytes.size() >= kBufferLimit) {
        if (const int err = WriteAll(state_->out.Get(), bytes); err != 0) Fail(err);
    } else {
        buffer_.append(bytes);
    }
}

void AtomicFileWriter::FlushBuffer() {
    if (buffer_.empty()) return;
    if (const int err = WriteAll(state_->out.Get(), buffer_); err != 0) Fail(err);
    buffer_.clear();
}

void AtomicFileWriter::Commit() {
    State& st = *state_;
    if (!st.out) Fail(EBADF);
    FlushBuffer();
    if (st.mode == State::Mode::Direct) {
        // Written into a device, a FIFO or a descriptor: nothing to rename.
        if (::close(st.out.ReleaseFd()) != 0 && errno != EINTR) Fail(errno);
        committed_ = true;
        Abandon();
        return;
    }
    // The mode is set only now that every byte is written: until then the
    // file was the caller's alone.
    if (::fchmod(st.out.Get(), st.finalMode) != 0) Fail(errno);
    if (::fsync(st.out.Get()) != 0) Fail(errno);

    // A named file is closed before it takes the target's place: some file
    // systems (NFS) report a failed write only at the close.
    const bool named = !st.tempName.empty();
    if (named && ::close(st.out.ReleaseFd()) != 0 && errno != EINTR) Fail(errno);
    bool linkedInPlace = false;
    if (!named) {
        const std::string procPath = "/proc/self/fd/" + std::to_string(st.out.Get());
        auto link = [&](const std::string& name) {
            int rc = ::linkat(AT_FDCWD, procPath.c_str(), st.dir.Get(), name.c_str(), AT_SYMLINK_FOLLOW);
            if (rc != 0 && errno == ENOENT) {
                // No /proc: AT_EMPTY_PATH, which needs CAP_DAC_READ_SEARCH.
                rc = ::linkat(st.out.Get(), "", st.dir.Get(), name.c_str(), AT_EMPTY_PATH);
            }
            return rc == 0;
        };
        // A new file is linked in under its name at once: no other name
        // ever exists, whatever kills the process.
        if (!st.exists && link(st.name)) {
            linkedInPlace = true;
        } else if (!st.exists && errno != EEXIST) {
            Fail(errno);
        }
        // Else a hidden name for the rename over the target, which linkat
        // cannot replace.
        for (int attempt = 0; !linkedInPlace; ++attempt) {
            std::string name = "." + Shortened(st.name) + "." + RandomSuffix();
            SignalCleanup cleanup = SignalCleanup::RemoveFile(st.dir.Get(), name);
            if (link(name)) {
                st.tempName = std::move(name);
                st.tempCleanup = std::move(cleanup);
                break;
            }
            cleanup.Release();
            if (errno != EEXIST || attempt > 100) Fail(errno);
        }
    }
    // The rename comes straight after the link: the hidden name lives for
    // two system calls.
    if (!linkedInPlace &&
        ::renameat(st.dir.Get(), st.tempName.c_str(), st.dir.Get(), st.name.c_str()) != 0) {
        Fail(errno);
    }
    st.tempName.clear();
    st.tempCleanup.Release();
    st.out.Reset();  // an unnamed file: every byte synced and in place
    committed_ = true;
    // Best effort: the rename itself on disk.
    if (Fd folder(OpenAt(st.dir.Get(), ".", O_RDONLY | O_DIRECTORY)); folder) ::fsync(folder.Get());
    Abandon();
}

void AtomicFileWriter::Fail(int err) {
    Abandon();
    buffer_.clear();
    throw SystemError(target_.string() + std::string(kMsgCannotWrite), err);
}

}  // namespace pelq
