#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/fd.h"

namespace pelq {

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

std::string ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes) {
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

}  // namespace pelq
