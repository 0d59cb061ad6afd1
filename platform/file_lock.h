#pragma once
// The lock that makes saves of one file wait for each other: an exclusive
// flock on a lock file of its own beside it ("<name>.lock"), removed when it
// is let go.
#include <chrono>
#include <string>

#include "platform/fatal_signal.h"
#include "platform/fd.h"

namespace pelq {

class FileLock {
public:
    // How long a save waits for another by default.
    static constexpr std::chrono::milliseconds kDefaultWait{5000};

    FileLock() = default;
    // Takes the lock on `lockName` in the folder `dir` (which must stay open
    // while the lock is held; `shown` is the lock file's path for messages),
    // making the file, owner-only, where it is missing, and waiting up to
    // `wait` for a holder to let go. A lock file that is not a regular file,
    // or in a folder others can write (`shared`) one of another user's, is
    // refused: whoever holds a lock on their own file could hold off a save
    // while they swap the file it guards. Throws FileFault: an errno, or a
    // refusal that names the lock file (and its owner).
    FileLock(int dir, std::string lockName, std::string shown, bool shared, std::chrono::milliseconds wait);
    ~FileLock() { Release(); }
    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const noexcept { return static_cast<bool>(fd_); }

    // Removes the lock file, then lets go of the lock (so that the next
    // holder never locks a file that is about to go).
    void Release() noexcept;

private:
    int dir_ = -1;
    std::string name_;
    Fd fd_;
    SignalCleanup cleanup_;  // a terminating signal removes the lock file
};

}  // namespace pelq
