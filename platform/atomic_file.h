#pragma once
// A file written all or nothing: the target is either replaced by the
// complete new content or left as it was.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/file_lock.h"

namespace pelq {

struct AtomicFileOptions {
    // A new file's mode, exactly (not filtered by the umask).
    mode_t newFileMode = 0600;
    // A file of the caller's own that is replaced keeps its mode, where no
    // other user can write the folder (an export someone made readable to
    // the group stays so); else the result has `newFileMode`. Off for a file
    // that holds a key, which never comes out wider than `newFileMode`.
    bool keepOwnMode = true;
    // Only a regular file (or none) may be at the target: a FIFO, a device
    // or a socket there is refused, not written into as it stands.
    bool regularFileOnly = false;
    // Saves of the same file wait for each other (FileLock beside the
    // resolved target) up to `lockWait`, so that a read, change and write of
    // the file (ReadCurrent(), then Write() and Commit()) by one writer never
    // interleaves with another's.
    bool lock = false;
    std::chrono::milliseconds lockWait = FileLock::kDefaultWait;
    // A named temporary file even where O_TMPFILE works, as on a file
    // system without it.
    bool namedTempFile = false;
};

// How a target is found and written:
//
// - The path is resolved once, when the writer is made, one name at a time
//   (WalkPath, with the shared-folder rules of path_walk.h); the temporary
//   file is made and the commit renamed relative to the open folder found
//   then, so nothing planted later redirects the commit. A symlink is
//   followed: a symlinked pass.ini is replaced where it points, and the link
//   survives.
// - The temporary file is the caller's own, owner-only while it is written;
//   it is unnamed (O_TMPFILE) where the file system allows, so that nothing
//   is left when the process dies, else a hidden name beside the target that
//   a terminating signal removes (fatal_signal.h). At the commit it gets
//   its mode (keepOwnMode).
// - With a lock, what is read and replaced is judged again once the lock
//   is held, on the very descriptor read: in a shared folder a file of
//   another user's put at the name meanwhile is refused.
// - A target that this process may not write (read-only to a user other
//   than root) is not replaced.
// - A target that exists and is neither a regular file nor a folder (a
//   device such as /dev/null, a FIFO) is written into as it stands, and so
//   is one of this process's open descriptors (/dev/stdout, /dev/fd/N,
//   /proc/self/fd/N): `-o /dev/stdout >> log` appends to the log; unless
//   regularFileOnly. In a shared folder, one that others can read is
//   refused: what is written into it is theirs to read.
//
// Write() appends (buffered), Commit() flushes, syncs and puts the file in
// place; destruction without Commit() leaves the target untouched. On any
// failure the target is left as it was, nothing is left behind, and
// pelq::Error "cannot write <target> (<reason>)" is thrown.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target, const AtomicFileOptions& options = {});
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
    [[noreturn]] void Refuse(const std::string& reason);
    void Abandon() noexcept;

    std::filesystem::path target_;
    std::unique_ptr<State> state_;
    std::string buffer_;
};

}  // namespace pelq
