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
#include "platform/i18n.h"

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
    termios terminal{};
};

// Enough for every write and prompt a program of ours has open at once.
constexpr int kSlots = 64;
Slot g_slots[kSlots];

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

void OnFatalSignal(int sig) {
    const int savedErrno = errno;
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kArmed) continue;
        if (slot.kind == Kind::RemoveFile) {
            ::unlinkat(slot.fd, slot.name, 0);
        } else {
            ::tcsetattr(slot.fd, TCSANOW, &slot.terminal);
        }
    }
    // The default action, now: the signal stays blocked until this handler
    // returns, and then ends the process as if no handler had been there.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

void InstallHandlersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int sig : kSignals) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0) continue;
            if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction act {};
            act.sa_handler = OnFatalSignal;
            sigemptyset(&act.sa_mask);
            for (const int other : kSignals) sigaddset(&act.sa_mask, other);
            act.sa_flags = SA_RESTART;
            ::sigaction(sig, &act, nullptr);
        }
    });
}

int Claim() {
    InstallHandlersOnce();
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) return i;
    }
    throw Error(_("too many files are being written at once"));
}

}  // namespace

SignalCleanup SignalCleanup::RemoveFile(int dirFd, std::string_view name) {
    if (name.size() > NAME_MAX) throw Error(_("file name too long for the cleanup on a signal"));
    const int i = Claim();
    Slot& slot = g_slots[i];
    slot.kind = Kind::RemoveFile;
    slot.fd = dirFd;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    slot.state.store(kArmed, std::memory_order_release);
    return SignalCleanup(i);
}

SignalCleanup SignalCleanup::RestoreTerminal(int fd, const termios& state) {
    const int i = Claim();
    Slot& slot = g_slots[i];
    slot.kind = Kind::RestoreTerminal;
    slot.fd = fd;
    slot.terminal = state;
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
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsHeldBack::~SignalsHeldBack() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace pelq
