#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/error.h"
#include "platform/fatal_signal.h"
#include "platform/fd.h"
#include "platform/i18n.h"
#include "platform/file_fault.h"
#include "platform/path_walk.h"

namespace pelq {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferLimit = 64 * 1024;

constexpr std::string_view kSuffixChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 8;

std::string RandomSuffix() {
    unsigned char bytes[kSuffixLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto t =
            static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(t >> (i * 5));
    }
    std::string s;
    for (unsigned char b : bytes) s += kSuffixChars[b % kSuffixChars.size()];
    return s;
}

// The hidden name ".<name>.XXXXXXXX" of a temporary file beside `name`.
std::string HiddenName(const std::string& name) { return "." + Shortened(name) + "." + RandomSuffix(); }

// Under the lock, hidden names of the caller's own are what a save killed
// outright (SIGKILL between its link and its rename, or with a named
// temporary file) left behind: copies of the file, removed.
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

struct AtomicFileWriter::State {
    enum class Mode { Replace, Direct };
    Mode mode = Mode::Replace;
    Fd dir;                // the target's folder (O_PATH), found once
    std::string dirShown;  // its path, for messages
    std::string name;      // the target's name in it
    bool shared = false;   // others can write the folder
    bool exists = false;
    mode_t finalMode = 0600;
    Fd out;                // the temporary file, or the device / descriptor
    std::string tempName;  // a named temporary file's name, else empty
    SignalCleanup tempCleanup;
    FileLock lock;

    std::string Shown() const { return dirShown + "/" + Printable(name); }
};

namespace {

// "it is a FIFO, not a regular file" and the like. A kind in Latin letters comes
// spaced for Japanese; the space is not wanted at the start.
std::string NotRegularText(const std::string& kind) {
    std::string text = Format(_("it is a {what}, not a regular file"), {{"what", kind}});
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// Where the writer writes: fills dir, name, shared, exists and finalMode,
// or for a target written into as it stands, mode and out. Throws FileFault.
void Resolve(const fs::path& target, const AtomicFileOptions& options, AtomicFileWriter::State& st) {
    PathEnd end = WalkPath(target);
    if (end.own) {
        if (options.regularFileOnly)
            throw FileFault(NotRegularText(_("file descriptor this program holds open")));
        st.mode = AtomicFileWriter::State::Mode::Direct;
        st.out = std::move(end.own);
        return;
    }
    if (end.exists && !S_ISREG(end.info.st_mode)) {
        if (options.regularFileOnly) throw FileFault(NotRegularText(KindOf(end.info)));
        // Written into as it stands, it hands every byte to whoever reads
        // it: in a shared folder, a FIFO or device of the caller's own that
        // others can read may be one they put at the name to read it.
        if (end.shared && (end.info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(end.info.st_mode & 07777));
            throw FileFault(Format(_("{file} is a {kind} other users can read (mode {mode})"),
                                   {{"file", end.Shown()}, {"kind", KindOf(end.info)}, {"mode", mode}}));
        }
        // The very node the walk judged, not what has its name by now.
        Fd fd(ReopenNode(end, O_WRONLY | O_NOCTTY));
        if (!fd) ThrowErrno();
        st.mode = AtomicFileWriter::State::Mode::Direct;
        st.out = std::move(fd);
        return;
    }
    // Renaming would replace a file its owner made read-only; writing into
    // it in place would fail, and so does this.
    if (end.exists && ::faccessat(end.dir.Get(), end.name.c_str(), W_OK, AT_EACCESS) != 0) ThrowErrno();
    // Where others can write the folder, the file they might have put in the
    // caller's way (a hard link, a rename of another file of the caller's)
    // gives no mode to the result.
    if (options.keepOwnMode && !end.shared && end.exists && end.info.st_uid == ::geteuid()) {
        st.finalMode = end.info.st_mode & 07777;
    }
    st.dir = std::move(end.dir);
    st.dirShown = std::move(end.dirShown);
    st.name = std::move(end.name);
    st.shared = end.shared;
    st.exists = end.exists;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path target, const AtomicFileOptions& options)
    : target_(std::move(target)), state_(std::make_unique<State>()) {
    State& st = *state_;
    st.finalMode = options.newFileMode & 07777;
    try {
        Resolve(target_, options, st);
        buffer_.reserve(kBufferLimit);
        if (st.mode == State::Mode::Direct) return;
        if (options.lock) {
            const std::string lockName = Shortened(st.name) + ".lock";
            st.lock = FileLock(st.dir.Get(), lockName, st.dirShown + "/" + Printable(lockName), st.shared,
                               options.lockWait);
            RemoveLeftCopies(st.dir.Get(), st.name);
        }
    } catch (const FileFault& fault) {
        Abandon();
        fault.Raise(CannotWriteText(target_));
    }

    if (!options.namedTempFile) {
        const int fd = OpenAt(st.dir.Get(), ".", O_TMPFILE | O_WRONLY, 0600);
        if (fd >= 0) {
            st.out = Fd(fd);
            return;
        }
        // No O_TMPFILE on this file system (or kernel): a named file instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
    }
    for (int attempt = 0;; ++attempt) {
        std::string name = HiddenName(st.name);
        // Registered before it exists, so that no signal can come between.
        // O_EXCL: neither a file nor a symlink planted at the name is taken.
        SignalCleanup cleanup = SignalCleanup::RemoveFile(st.dir.Get(), name);
        const int fd = OpenAt(st.dir.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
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
    st.lock.Release();
}

std::string AtomicFileWriter::ReadCurrent(std::size_t maxBytes) {
    State& st = *state_;
    std::string content;
    if (st.mode == State::Mode::Direct) return content;
    // Opened by name now that the lock is held (a save that ended meanwhile
    // may have replaced the file, or made it), and judged on this descriptor.
    Fd fd(OpenAt(st.dir.Get(), st.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT) {
            st.exists = false;
            return content;
        }
        struct stat link {};
        if (errno == ELOOP && ::fstatat(st.dir.Get(), st.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
            Refuse(st.shared && !TrustedOwner(link.st_uid)
                       ? ForeignNodeText(st.Shown(), link)
                       : Format(_("{file} became a symbolic link during the save (owner {owner})"),
                                {{"file", st.Shown()}, {"owner", OwnerName(link.st_uid)}}));
        }
        Fail(errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) Fail(errno);
    if (st.shared && !TrustedOwner(info.st_uid)) Refuse(ForeignNodeText(st.Shown(), info));
    if (!S_ISREG(info.st_mode)) {
        Refuse(Format(_("{file} became a {kind} during the save"),
                      {{"file", st.Shown()}, {"kind", KindOf(info)}}));
    }
    // What the save keeps of it must be the caller's, not what another
    // user could write into it or link there.
    if (st.shared) {
        if (const std::string refusal = UntrustedContentText(st.Shown(), info); !refusal.empty())
            Refuse(refusal);
    }
    st.exists = true;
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
            std::string name = HiddenName(st.name);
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
    if (!linkedInPlace && ::renameat(st.dir.Get(), st.tempName.c_str(), st.dir.Get(), st.name.c_str()) != 0) {
        Fail(errno);
    }
    st.tempName.clear();
    st.tempCleanup.Release();
    st.out.Reset();  // an unnamed file: every byte synced and in place
    // Best effort: the rename itself on disk.
    if (Fd folder(OpenAt(st.dir.Get(), ".", O_RDONLY | O_DIRECTORY)); folder) ::fsync(folder.Get());
    Abandon();
}

void AtomicFileWriter::Fail(int err) {
    Abandon();
    buffer_.clear();
    throw SystemError(CannotWriteText(target_), err);
}

void AtomicFileWriter::Refuse(const std::string& reason) {
    Abandon();
    buffer_.clear();
    throw Error(
        Format(_("{message} ({detail})"), {{"message", CannotWriteText(target_)}, {"detail", reason}}));
}

}  // namespace pelq
