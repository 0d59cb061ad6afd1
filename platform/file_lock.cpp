#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "platform/file_fault.h"
#include "platform/i18n.h"
#include "platform/path_walk.h"

namespace pelq {

namespace {

// "5" for five seconds, "0.2" for 200 ms.
std::string Seconds(std::chrono::milliseconds wait) {
    const auto ms = wait.count();
    std::string s = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string frac = std::to_string(1000 + ms % 1000).substr(1);
        while (frac.back() == '0') frac.pop_back();
        s += "." + frac;
    }
    return s;
}

std::string TimeoutText(std::chrono::milliseconds wait, const std::string& shown) {
    return Format(_("another save has not ended after {seconds} seconds; lock file {file}"),
                  {{"seconds", Seconds(wait)}, {"file", shown}});
}

// Why the node at the lock's name cannot be the lock: not a regular file,
// or in a shared folder one that someone else may hold (another user's, one
// they can write, another name of theirs for it); empty when it can.
std::string LockRefusal(const std::string& shown, const struct stat& st, bool shared) {
    if (shared && !TrustedOwner(st.st_uid)) {
        return ForeignNodeText(shown, st, S_ISREG(st.st_mode) ? _("lock file") : "");
    }
    if (!S_ISREG(st.st_mode)) {
        return Format(_("the lock file {file} is a {kind} (owner {owner})"),
                      {{"file", shown}, {"kind", KindOf(st)}, {"owner", OwnerName(st.st_uid)}});
    }
    return shared ? UntrustedContentText(shown, st, _("lock file")) : std::string();
}

}  // namespace

FileLock::FileLock(int dir, std::string lockName, std::string shown, bool shared,
                   std::chrono::milliseconds wait)
    : dir_(dir), name_(std::move(lockName)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // A lock file this process makes is removed by a signal from the
        // moment it exists; one that another holds is left to it.
        std::optional<SignalsHeldBack> heldBack(std::in_place);
        // O_NONBLOCK: a FIFO planted at the lock's name must not hang us.
        Fd fd(OpenAt(dir_, name_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
        if (!fd) {
            const int err = errno;
            struct stat there {};
            if (::fstatat(dir_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
                if (std::string refusal = LockRefusal(shown, there, shared); !refusal.empty()) {
                    throw FileFault(refusal);
                }
            }
            throw FileFault(err);
        }
        struct stat opened {};
        if (::fstat(fd.Get(), &opened) != 0) ThrowErrno();
        if (std::string refusal = LockRefusal(shown, opened, shared); !refusal.empty())
            throw FileFault(refusal);
        bool held = false;
        while (!held) {
            if (!heldBack) heldBack.emplace();
            if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
                held = true;
            } else if (errno == EWOULDBLOCK || errno == EINTR) {
                heldBack.reset();  // another holds it: not ours to remove
                if (std::chrono::steady_clock::now() >= deadline) {
                    throw FileFault(TimeoutText(wait, shown));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else {
                ThrowErrno();
            }
        }
        // The holder before us removes the file as it lets go; a lock on a
        // file no longer under that name guards nothing.
        struct stat named {};
        if (::fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameNode(named, opened)) {
            cleanup_ = SignalCleanup::RemoveFile(dir_, name_);
            fd_ = std::move(fd);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) throw FileFault(TimeoutText(wait, shown));
    }
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        dir_ = other.dir_;
        name_ = std::move(other.name_);
        fd_ = std::move(other.fd_);
        cleanup_ = std::move(other.cleanup_);
    }
    return *this;
}

void FileLock::Release() noexcept {
    if (fd_) {
        ::unlinkat(dir_, name_.c_str(), 0);
        fd_.Reset();  // lets go of the lock after the name is gone
    }
    cleanup_.Release();
}

}  // namespace pelq
