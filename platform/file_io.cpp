/*
 * Reads whole files under a size limit and writes whole buffers, with short transfers and
 * interrupting signals handled in loops. ReadFileIfPresent has the path walked first, then gets a
 * descriptor from that walk or by reopening the node, and only then lets ReadAll take the bytes.
 * The two loops return an errno instead of throwing, so each caller can put its own message in
 * front.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/fd.h"
#include "platform/file_fault.h"
#include "platform/path_walk.h"

namespace pelq {

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A zero count for a non-empty buffer makes no progress; without this the loop could spin
        // forever.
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
        // Compared with the room left, as a sum could overflow near SIZE_MAX; `content` must
        // therefore not start out longer than maxBytes. With a limit of 10 and 8 bytes held, a
        // piece of 3 exceeds the 2 left and none of it is appended.
        if (piece > maxBytes - content.size()) return EFBIG;
        content.append(buf, piece);
    }
}

std::string CannotReadText(const std::filesystem::path& path) {
    return Format(Translate(kMsgCannotRead), {{"file", Printable(path.string())}});
}

std::string CannotWriteText(const std::filesystem::path& path) {
    return Format(Translate(kMsgCannotWrite), {{"file", Printable(path.string())}});
}

std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path, std::size_t maxBytes) {
    const std::string head = CannotReadText(path);
    PathEnd end;
    try {
        end = WalkPath(path);
    } catch (const FileFault& fault) {
        // ENOTDIR, something other than a folder on the way, counts as a missing file too.
        if (fault.Code() == ENOENT || fault.Code() == ENOTDIR) return std::nullopt;
        fault.Raise(head);
    }
    Fd fd;
    if (end.own) {
        fd = std::move(end.own);
    } else if (!end.exists) {
        return std::nullopt;
    } else {
        fd = Fd(ReopenNode(end, O_RDONLY | O_NONBLOCK | O_NOCTTY));
        if (!fd) throw SystemError(head, errno);
        const int flags = ::fcntl(fd.Get(), F_GETFL);
        // Left non-blocking, a FIFO whose writer is merely slow would fail the read with EAGAIN.
        if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw SystemError(head, errno);
        struct stat info {};
        // Asks the open descriptor, not the path, so the node judged below is the node read.
        if (::fstat(fd.Get(), &info) != 0) throw SystemError(head, errno);
        if (end.shared) {
            if (const std::string refusal = UntrustedContentText(end.Shown(), info); !refusal.empty()) {
                throw Error(head + " (" + refusal + ")");
            }
        }
    }
    std::string content;
    if (const int err = ReadAll(fd.Get(), maxBytes, content); err != 0) throw SystemError(head, err);
    return content;
}

}  // namespace pelq
