#include "platform/safefile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"

namespace pelq {
namespace fs = std::filesystem;

namespace {

SystemError WriteError(const fs::path& target, int err) {
    return SystemError(target.string() + std::string(kMsgCannotWrite), err);
}


// A symlinked target is replaced where it points, so the link survives.
fs::path ResolveTarget(const fs::path& target) {
    std::error_code ec;
    if (!fs::is_symlink(target, ec)) return target;
    fs::path real = fs::weakly_canonical(target, ec);
    return ec ? target : real;
}

// ".name.XXXXXX" beside the target; the name is shortened so that the
// temporary name stays within the file system's name limit.
std::string TempTemplate(const fs::path& real) {
    const fs::path dir = real.parent_path().empty() ? fs::path(".") : real.parent_path();
    std::string name = real.filename().string();
    if (name.size() > 200) name.resize(200);
    return (dir / ("." + name + ".XXXXXX")).string();
}

void SyncFolderBestEffort(const fs::path& real) {
    const fs::path dir = real.parent_path().empty() ? fs::path(".") : real.parent_path();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

constexpr std::size_t kBufferLimit = 64 * 1024;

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

void ReadFileInPieces(const fs::path& path, const std::function<bool(std::string_view)>& onPiece) {
    auto fail = [&](int err) {
        return SystemError(path.string() + std::string(kMsgCannotRead), err);
    };
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw fail(errno);

    char buf[64 * 1024];
    bool more = true;
    while (more) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw fail(err);
        }
        if (n == 0) break;
        try {
            more = onPiece(std::string_view(buf, static_cast<std::size_t>(n)));
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    ::close(fd);
}

std::string ReadWholeFile(const fs::path& path, std::size_t maxBytes) {
    std::string content;
    bool tooLarge = false;
    ReadFileInPieces(path, [&](std::string_view piece) {
        if (piece.size() > maxBytes - content.size()) {
            tooLarge = true;
            return false;
        }
        content.append(piece);
        return true;
    });
    if (tooLarge) throw SystemError(path.string() + std::string(kMsgCannotRead), EFBIG);
    return content;
}

bool FileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void WriteFileAtomically(const fs::path& target, std::string_view content, mode_t newFileMode) {
    AtomicFileWriter writer(target, newFileMode);
    writer.Write(content);
    writer.Commit();
}

AtomicFileWriter::AtomicFileWriter(fs::path target, mode_t newFileMode) : target_(std::move(target)) {
    // A device or FIFO (/dev/null, /dev/stdout on a pipe, a process
    // substitution) is written into as it stands: renaming a file over it
    // would replace the node itself (as root, /dev/null with a regular file)
    // and the reader would get nothing.
    struct stat node {};
    if (::stat(target_.c_str(), &node) == 0 && !S_ISREG(node.st_mode) && !S_ISDIR(node.st_mode)) {
        int fd;
        do {
            fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) Fail(errno);
        fd_ = fd;
        buffer_.reserve(kBufferLimit);
        return;
    }

    const fs::path real = ResolveTarget(target_);
    // Renaming would replace a file its owner made read-only; writing to it
    // in place would fail, and so does this.
    if (::stat(real.c_str(), &node) == 0 && S_ISREG(node.st_mode) && ::access(real.c_str(), W_OK) != 0) {
        Fail(errno);
    }
    std::string tmpl = TempTemplate(real);
    // mkostemp creates the file with O_CREAT | O_EXCL, owner-only.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) Fail(errno);
    fd_ = fd;
    temp_ = tmpl;

    // The final mode is set now, while only we can reach the file: an existing
    // target's, else the one asked for (exactly, not filtered by the umask).
    struct stat st {};
    mode_t mode = newFileMode & 07777;
    if (::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Keep owner and group where we may (as root on a user's file);
        // done before fchmod, which it could otherwise undo.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd_, st.st_uid, st.st_gid);
        }
        mode = st.st_mode & 07777;
    }
    if (::fchmod(fd_, mode) != 0) Fail(errno);
    buffer_.reserve(kBufferLimit);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0) Fail(EBADF);
    if (buffer_.size() + bytes.size() <= kBufferLimit) {
        buffer_.append(bytes);
        return;
    }
    FlushBuffer();
    if (bytes.size() >= kBufferLimit) {
        if (const int err = WriteAll(fd_, bytes); err != 0) Fail(err);
    } else {
        buffer_.append(bytes);
    }
}

void AtomicFileWriter::FlushBuffer() {
    if (buffer_.empty()) return;
    if (const int err = WriteAll(fd_, buffer_); err != 0) Fail(err);
    buffer_.clear();
}

void AtomicFileWriter::Commit() {
    if (fd_ < 0) Fail(EBADF);
    FlushBuffer();
    if (temp_.empty()) {
        // Written straight into a device or FIFO: nothing to sync or rename.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) Fail(errno);
        committed_ = true;
        return;
    }
    if (::fsync(fd_) != 0) Fail(errno);
    const int fd = fd_;
    fd_ = -1;  // closed below whatever close() reports
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
    const fs::path real = ResolveTarget(target_);
    if (::rename(temp_.c_str(), real.c_str()) != 0) Fail(errno);
    committed_ = true;
    temp_.clear();
    SyncFolderBestEffort(real);
}

void AtomicFileWriter::Fail(int err) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    buffer_.clear();
    throw WriteError(target_, err);
}

}  // namespace pelq
