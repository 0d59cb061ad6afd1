#include "platform/fatal_signal.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "platform/error.h"

namespace pelq {
namespace {

enum class Kind : int { RemoveFile, RestoreTerminal };

// Free -> Filling (one registrant writes the fields) -> Armed (the handler
// may act on it) -> Free.
enum State : int { kFree, kFilling, kArmed };

struct Slot {
    std::atomic<int> state{kFree};
    Kind kind = Kind::RemoveFile;
    int fd = -1;
    char name[NAME_MAX + 1] = {};
    termios saved{};
    termios inUse{};
};

// Enough for every write and prompt a program of ours has open at once.
constexpr int kSlots = 64;
Slot g_slots[kSlots];

// The signals whose default action ends the process, but SIGKILL; the
// real-time signals are added at run time (SIGRTMIN is not a constant).
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
                                  SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
// The signals that stop the process from its terminal, and the one that
// continues it.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kEndingSignals) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

// Whether this process's group is in the foreground of the terminal: a
// background process must leave the terminal's settings to the shell.
bool InForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

void SetTerminals(bool inUse) {
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kArmed) continue;
        if (slot.kind != Kind::RestoreTerminal) continue;
        if (InForeground(slot.fd)) ::tcsetattr(slot.fd, TCSANOW, inUse ? &slot.inUse : &slot.saved);
    }
}

void OnEndingSignal(int sig) {
    const int savedErrno = errno;
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kArmed) continue;
        if (slot.kind == Kind::RemoveFile) ::unlinkat(slot.fd, slot.name, 0);
    }
    SetTerminals(false);
    // The default action, now: the signal stays blocked until this handler
    // returns, and then ends the process as if no handler had been there.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

// Ctrl-Z: the terminal as it was, the stop, and on continuing the echo off
// again before the read goes on.
void OnStopSignal(int sig) {
    const int savedErrno = errno;
    SetTerminals(false);
    struct sigaction dfl {};
    struct sigaction mine {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, &mine);
    sigset_t only, old;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, &old);
    ::raise(sig);  // stops here until SIGCONT
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::sigaction(sig, &mine, nullptr);
    SetTerminals(true);
    errno = savedErrno;
}

// Continued after a stop that no handler saw (SIGSTOP).
void OnContinue(int) {
    const int savedErrno = errno;
    SetTerminals(true);
    errno = savedErrno;
}

void Install(int sig, void (*handler)(int), const sigset_t& mask) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction act {};
    act.sa_handler = handler;
    act.sa_mask = mask;
    act.sa_flags = SA_RESTART;
    ::sigaction(sig, &act, nullptr);
}

void InstallHandlersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // While one handler runs, every other of ours waits.
        sigset_t mask = EndingSignals();
        for (const int sig : kStopSignals) sigaddset(&mask, sig);
        sigaddset(&mask, SIGCONT);
        const sigset_t ending = EndingSignals();
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sigismember(&ending, sig) == 1) Install(sig, OnEndingSignal, mask);
        }
        for (const int sig : kStopSignals) Install(sig, OnStopSignal, mask);
        Install(SIGCONT, OnContinue, mask);
    });
}

int Claim() {
    InstallHandlersOnce();
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) return i;
    }
    throw Error("too many files are being written at once");
}

}  // namespace

SignalCleanup SignalCleanup::RemoveFile(int dirFd, std::string_view name) {
    if (name.size() > NAME_MAX) throw Error("file name too long for the signal cleanup");
    const int i = Claim();
    Slot& slot = g_slots[i];
    slot.kind = Kind::RemoveFile;
    slot.fd = dirFd;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    slot.state.store(kArmed, std::memory_order_release);
    return SignalCleanup(i);
}

SignalCleanup SignalCleanup::RestoreTerminal(int fd, const termios& saved, const termios& inUse) {
    const int i = Claim();
    Slot& slot = g_slots[i];
    slot.kind = Kind::RestoreTerminal;
    slot.fd = fd;
    slot.saved = saved;
    slot.inUse = inUse;
    slot.state.store(kArmed, std::memory_order_release);
    return SignalCleanup(i);
}

SignalCleanup& SignalCleanup::operator=(SignalCleanup&& other) noexcept {
    if (this != &other) {
        Release();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void SignalCleanup::Release() noexcept {
    if (slot_ < 0) return;
    g_slots[slot_].state.store(kFree, std::memory_order_release);
    slot_ = -1;
}

SignalsHeldBack::SignalsHeldBack() {
    const sigset_t set = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsHeldBack::~SignalsHeldBack() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace pelq
