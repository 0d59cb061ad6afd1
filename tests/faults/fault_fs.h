#pragma once
// File system faults for tests: a small tmpfs that can be filled up or made
// read-only, a file bind-mounted over another so that it cannot be replaced,
// and a file size limit as the injected write failure where mounting is not
// allowed. Every mount is undone by its destructor; the process first moves
// into a private mount namespace where it may, so that nothing it mounts is
// seen outside it or outlives it.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace pelq::faults {

namespace fs = std::filesystem;
using test::Listing;
using test::ModeOf;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

inline std::string Reason(int err) { return std::strerror(err); }

// Whether this process may mount, found once. Mounting needs CAP_SYS_ADMIN
// (root in CI); a private mount namespace is taken where unshare() allows.
// PELQ_FAULTS_NO_MOUNT=1 takes the fallbacks, to try them where mounting works.
inline bool MountAllowed() {
    static const bool allowed = [] {
        if (const char* no = std::getenv("PELQ_FAULTS_NO_MOUNT"); no != nullptr && *no == '1') return false;
        if (::unshare(CLONE_NEWNS) == 0) {
            // Mounts made below must not propagate back to the parent namespace.
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        }
        TempDir probe("pelq_mount_probe_");
        if (::mount("pelq_probe", probe.path().c_str(), "tmpfs", 0, "size=16k") != 0) return false;
        ::umount2(probe.path().c_str(), MNT_DETACH);
        return true;
    }();
    return allowed;
}

inline void Unmount(const fs::path& at) {
    if (::umount2(at.c_str(), 0) != 0) ::umount2(at.c_str(), MNT_DETACH);
}

// A tmpfs of a few pages mounted on an existing empty folder.
class Tmpfs {
public:
    Tmpfs(fs::path at, std::size_t bytes) : at_(std::move(at)) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("pelq_fault", at_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            throw std::runtime_error("mount tmpfs on " + at_.string() + ": " + Reason(errno));
        }
    }
    ~Tmpfs() { Unmount(at_); }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    // Read-only or writable again; a size in bytes grows or shrinks it.
    void Remount(bool readOnly, std::size_t bytes = 0) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        const std::string options = bytes > 0 ? "size=" + std::to_string(bytes) : "";
        if (::mount("pelq_fault", at_.c_str(), "tmpfs", flags, bytes > 0 ? options.c_str() : nullptr) != 0) {
            throw std::runtime_error("remount " + at_.string() + ": " + Reason(errno));
        }
    }

    // Writes `name` until the file system has no byte left.
    void FillUp(const std::string& name) {
        const fs::path path = at_ / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("open filler: " + Reason(errno));
        const std::string block(4096, 'F');
        for (std::size_t chunk = block.size(); chunk > 0;) {
            if (::write(fd, block.data(), chunk) < 0) {
                if (errno != ENOSPC) {
                    ::close(fd);
                    throw std::runtime_error("write filler: " + Reason(errno));
                }
                chunk /= 2;  // the last pages may take less than a whole block
            }
        }
        ::close(fd);
    }

private:
    fs::path at_;
};

// `source` mounted over `target`: the target shows the source's bytes and
// cannot be renamed over or removed while the mount stands.
class BindMount {
public:
    BindMount(const fs::path& source, fs::path target) : target_(std::move(target)) {
        if (::mount(source.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            throw std::runtime_error("bind " + source.string() + " on " + target_.string() + ": " +
                                     Reason(errno));
        }
        mounted_ = true;
    }
    ~BindMount() { Release(); }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    void Release() {
        if (mounted_) Unmount(target_);
        mounted_ = false;
    }

private:
    fs::path target_;
    bool mounted_ = false;
};

// The injected write failure: writing a regular file beyond `bytes` fails
// with EFBIG (SIGXFSZ ignored, so the process is not killed).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) throw std::runtime_error("getrlimit failed");
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        if (old_.rlim_max != RLIM_INFINITY && old_.rlim_max < bytes) lower.rlim_cur = old_.rlim_max;
        if (::setrlimit(RLIMIT_FSIZE, &lower) != 0) throw std::runtime_error("setrlimit failed");
        active_ = true;
    }
    ~FileSizeLimit() { Release(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void Release() {
        if (!active_) return;
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
        active_ = false;
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

}  // namespace pelq::faults
