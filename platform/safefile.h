#pragma once
// Whole-file reads and all-or-nothing file replacement.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace pelq {

// The messages of a failed read and a failed write follow the file's path:
// "<path><message> (<reason>)".
inline constexpr std::string_view kMsgCannotRead = " を読み込めません";
inline constexpr std::string_view kMsgCannotWrite = " に書き込めません";

// Reads every byte of the file. Throws pelq::Error
// "<path> を読み込めません (<reason>)" on any failure, a missing file included,
// and (reason EFBIG) for a file of more than `maxBytes`, so that an endless
// source such as /dev/zero cannot take all memory.
std::string ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes = SIZE_MAX);

// Writes every byte to `fd`, going on after signals and short writes.
// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

// Reads the file 64 KiB at a time, handing each piece to `onPiece` until the
// file ends or `onPiece` returns false; memory does not grow with the file.
// Throws pelq::Error "<path> を読み込めません (<reason>)" on a failure.
void ReadFileInPieces(const std::filesystem::path& path,
                      const std::function<bool(std::string_view)>& onPiece);

// True when the file exists (any type).
bool FileExists(const std::filesystem::path& path);

// Replaces `target` with `content` all at once: writes a temporary file in
// the same folder, flushes it to disk, renames it over the target. A new file
// gets `newFileMode` (owner-only by default); an existing target keeps its
// mode; one that this process may not write (read-only to a user other than
// root) is not replaced. On any failure the target is left as it was, the
// temporary file is removed, and pelq::Error "<target> に書き込めません
// (<reason>)" is thrown.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                         mode_t newFileMode = 0600);

// Streaming form of the above for output too large to hold: write() appends,
// commit() flushes, closes and renames; destruction without commit() removes
// the temporary file and leaves the target untouched.
// A target that exists and is neither a regular file nor a folder (a device
// such as /dev/null, a FIFO) is not replaced but written into directly, here
// and in WriteFileAtomically.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target, mode_t newFileMode = 0600);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(std::string_view bytes);
    void Commit();

private:
    void FlushBuffer();
    [[noreturn]] void Fail(int err);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    std::string buffer_;
    bool committed_ = false;
};

}  // namespace pelq
