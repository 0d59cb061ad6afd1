#pragma once
// Whole-file reads and all-or-nothing file replacement.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// True when the file exists (any type).
bool FileExists(const std::filesystem::path& path);

// How a target is found and written (AtomicFileWriter and
// WriteFileAtomically):
//
// - The path is resolved once, when the writer is made, one name at a time;
//   the temporary file is made and the commit renamed relative to the open
//   folder found then, so nothing planted later redirects the commit.
// - A symlink is followed (a symlinked pass.ini is replaced where it points,
//   and the link survives), except that in a folder others can write (the
//   group or others have write permission, or another user than root owns
//   it) a symlink, a FIFO or a file belonging to another user is refused,
//   with nothing written: the rules of the kernel's protected_symlinks,
//   protected_fifos and protected_regular, which many systems leave off.
// - The temporary file is the caller's own, owner-only while it is written;
//   it is unnamed (O_TMPFILE) where the file system allows, so that nothing
//   is left when the process dies, else a hidden name beside the target that
//   a terminating signal removes (fatal_signal.h). At the commit it takes
//   the existing target's mode if the target is the caller's own, else
//   `newFileMode` exactly (not filtered by the umask).
// - A target that this process may not write (read-only to a user other
//   than root) is not replaced.
// - A target that exists and is neither a regular file nor a folder (a
//   device such as /dev/null, a FIFO) is written into as it stands, and so
//   is one of this process's open descriptors (/dev/stdout, /dev/fd/N,
//   /proc/self/fd/N): `-o /dev/stdout >> log` appends to the log.
//
// On any failure the target is left as it was, nothing is left behind, and
// pelq::Error "<target> に書き込めません (<reason>)" is thrown.

// Replaces `target` with `content` all at once; a new file gets
// `newFileMode` (owner-only by default).
void WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                         mode_t newFileMode = 0600);

// Streaming form for output too large to hold: Write() appends, Commit()
// flushes, closes and renames; destruction without Commit() leaves the
// target untouched.
//
// With Lock::Exclusive the writer first takes an exclusive lock (flock) on
// the lock file "<name>.lock" beside the resolved target, waiting up to a
// few seconds, and holds it until it is destroyed, so that a read, change and
// write of the file (ReadCurrent(), then Write() and Commit()) by one writer
// never interleaves with another's. The lock file is removed when released.
class AtomicFileWriter {
public:
    enum class Lock { None, Exclusive };

    explicit AtomicFileWriter(std::filesystem::path target, mode_t newFileMode = 0600, Lock lock = Lock::None);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // The target's present content: empty for a new file and for a target
    // that is written into as it stands. At most `maxBytes` (EFBIG beyond).
    std::string ReadCurrent(std::size_t maxBytes);

    void Write(std::string_view bytes);
    void Commit();

    struct State;  // the resolved target, the open files

private:
    void FlushBuffer();
    [[noreturn]] void Fail(int err);
    void Abandon() noexcept;

    std::filesystem::path target_;
    std::unique_ptr<State> state_;
    std::string buffer_;
    bool committed_ = false;
};

// Tests only: writers made from now on use a named temporary file, as on a
// file system without O_TMPFILE.
void UseNamedTempFilesForTesting(bool on) noexcept;

}  // namespace pelq
