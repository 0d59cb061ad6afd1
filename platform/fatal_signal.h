#pragma once
// Undoing half-done work when a signal ends the process: a named temporary
// file or a lock file is removed, a terminal gets its echo back. Covers every
// signal whose default action ends the process (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGPIPE, SIGUSR1, SIGALRM, SIGXFSZ, the real-time signals, ...;
// for SIGSEGV, SIGBUS, SIGABRT, SIGILL and SIGFPE the same clean-up, then the
// core) wherever its action is still the default one: a signal the program
// ignores or handles itself is left alone. After the clean-up the signal
// takes its default course. A terminal is also given back while the process
// is stopped (Ctrl-Z: SIGTSTP, SIGTTIN, SIGTTOU) and taken again when it
// continues. SIGKILL cannot be caught: what must survive it needs no
// clean-up (see O_TMPFILE in atomic_file.cpp).
#include <signal.h>
#include <termios.h>

#include <string_view>

namespace pelq {

// A registration that lasts as long as the object. Creating and releasing
// one is safe on any thread; the handler only makes async-signal-safe calls.
class SignalCleanup {
public:
    SignalCleanup() = default;
    // Removes `name` in the folder `dirFd` (which must stay open meanwhile).
    static SignalCleanup RemoveFile(int dirFd, std::string_view name);
    // Sets the terminal `fd` back to `saved` when a signal ends or stops the
    // process, and to `inUse` (echo off) again when it continues, each only
    // while the process is in the terminal's foreground.
    static SignalCleanup RestoreTerminal(int fd, const termios& saved, const termios& inUse);

    SignalCleanup(SignalCleanup&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    SignalCleanup& operator=(SignalCleanup&& other) noexcept;
    ~SignalCleanup() { Release(); }
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

    // The work is done, or done otherwise: the handler no longer does it.
    void Release() noexcept;

private:
    explicit SignalCleanup(int slot) : slot_(slot) {}
    int slot_ = -1;
};

// Holds those signals back on this thread while it lives, so that a step
// that makes a file and the registration of its cleanup happen as one; a
// signal that came meanwhile is delivered when the object goes.
class SignalsHeldBack {
public:
    SignalsHeldBack();
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t old_;
};

}  // namespace pelq
