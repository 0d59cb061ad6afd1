#pragma once
// pelqpg as a child that a test can watch and signal while it runs: its
// standard input a pipe the test writes, its standard error a pipe the test
// reads, optionally as another user or on a terminal of its own. And a user
// made for the test (root only) and removed after it.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/exec_args.h"

#ifndef PELQPG_PATH
#error "PELQPG_PATH must name the pelqpg executable"
#endif

namespace pelq::faults {

// Becomes `uid`, with its group and no other: in a child about to act as
// that user. False when the change failed.
// Waits for `pid` to end: its exit status, 128 + the signal number when a
// signal ended it, -1 when it cannot be waited for.
inline int WaitForChild(pid_t pid) {
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

inline bool BecomeUser(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw != nullptr && ::setgroups(0, nullptr) == 0 && ::setgid(pw->pw_gid) == 0 && ::setuid(uid) == 0;
}

struct ChildOptions {
    std::optional<uid_t> uid;         // run as this user (and its group), root only
    int stdinFd = -1;                 // this descriptor as standard input, else a pipe
    int stdoutFd = -1;                // this descriptor as standard output, else /dev/null
    bool newSession = false;          // setsid(), so that a terminal on stdin becomes its own
    std::optional<rlimit> coreLimit;  // RLIMIT_CORE to start with
};

class Child {
public:
    Child(const std::vector<std::string>& args, const ChildOptions& options = {}) {
        int in[2] = {-1, -1}, err[2] = {-1, -1};
        if (options.stdinFd < 0 && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const test::ExecArgs exec(PELQPG_PATH, args);

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            if (options.newSession) ::setsid();
            ::dup2(options.stdinFd >= 0 ? options.stdinFd : in[0], 0);
            if (options.newSession) ::ioctl(0, TIOCSCTTY, 0);
            const int out = options.stdoutFd >= 0 ? options.stdoutFd : ::open("/dev/null", O_WRONLY);
            ::dup2(out, 1);
            ::dup2(err[1], 2);
            if (options.coreLimit && ::setrlimit(RLIMIT_CORE, &*options.coreLimit) != 0) ::_exit(125);
            if (options.uid && !BecomeUser(*options.uid)) ::_exit(125);
            ::execve(exec.Argv()[0], exec.Argv(), exec.Envp());
            ::_exit(127);
        }
        if (in[0] >= 0) ::close(in[0]);
        ::close(err[1]);
        stdin_ = in[1];
        stderr_ = err[0];
    }
    ~Child() {
        CloseStdin();
        if (stderr_ >= 0) ::close(stderr_);
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const noexcept { return pid_; }

    // Writes to the child's standard input; false once the child is gone
    // (a child that refused at once may have closed it: no SIGPIPE then).
    bool Feed(const std::string& text) {
        sigset_t pipeSignal, old;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
        std::size_t done = 0;
        bool ok = true;
        while (ok && done < text.size()) {
            const ssize_t n = ::write(stdin_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
        const timespec now{};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) > 0) {}
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return ok;
    }
    void CloseStdin() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }

    // Standard error up to and including `text`, or to its end.
    std::string ReadStderrUntil(const std::string& text) {
        std::string got;
        char c;
        while (got.find(text) == std::string::npos) {
            const ssize_t n = ::read(stderr_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got.push_back(c);
        }
        return got;
    }

    // The exit status if the child ends within `ms`, else nullopt.
    std::optional<int> TryWait(int ms) {
        for (int waited = 0;; waited += 5) {
            int wstatus = 0;
            const pid_t r = ::waitpid(pid_, &wstatus, WNOHANG);
            if (r == pid_) {
                waited_ = true;
                return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            }
            if (r < 0 && errno != EINTR) return -1;
            if (waited >= ms) return std::nullopt;
            ::usleep(5000);
        }
    }

    // Everything left on its standard error, once it has ended.
    std::string RestOfStderr() { return ReadStderrUntil(std::string(1, '\0')); }

    // Exit status; 128 + signal number when a signal ended it.
    int Wait() {
        const int status = WaitForChild(pid_);
        waited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stderr_ = -1;
    bool waited_ = false;
};

// A few steps of the test's own, run as another user in a child process, in
// step with the test: the child says when it is ready for the next step and
// waits to be told to go on.
class AsUser {
public:
    // `steps` runs in the child; its result is the child's exit status.
    AsUser(uid_t uid, const std::function<int(AsUser&)>& steps) {
        if (::pipe2(toTest_, O_CLOEXEC) != 0 || ::pipe2(toChild_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(toTest_[0]);
            ::close(toChild_[1]);
            ::_exit(BecomeUser(uid) ? steps(*this) : 125);
        }
        ::close(toTest_[1]);
        ::close(toChild_[0]);
    }
    ~AsUser() {
        if (toChild_[1] >= 0) ::close(toChild_[1]);
        ::close(toTest_[0]);
        if (!waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;

    // In the child: tells the test it got this far, then waits for its go.
    void Ready() {
        const char c = 'r';
        if (::write(toTest_[1], &c, 1) != 1) ::_exit(126);
        char go;
        if (::read(toChild_[0], &go, 1) != 1) ::_exit(126);
    }

    // In the test: waits until the child is ready (false if it ended first).
    bool AwaitReady() {
        char c;
        ssize_t n;
        do {
            n = ::read(toTest_[0], &c, 1);
        } while (n < 0 && errno == EINTR);
        return n == 1;
    }
    void Go() {
        const char c = 'g';
        if (::write(toChild_[1], &c, 1) != 1) throw std::runtime_error("the user's child is gone");
    }
    pid_t Pid() const { return pid_; }
    int Wait() {
        const int status = WaitForChild(pid_);
        waited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int toTest_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
    bool waited_ = false;
};

// A user of its own for the test, made with useradd and removed with userdel.
// Only root can; Uid() is nullopt elsewhere, and Why() says why. Tests that
// run in parallel make their users at the same time, and useradd fails while
// another holds the password file: it is tried again for a while.
class TestUser {
public:
    TestUser() {
        if (::geteuid() != 0) {
            why_ = "needs root to create a second user";
            return;
        }
        static int made = 0;
        const std::string name = "pelqt" + std::to_string(::getpid()) + "_" + std::to_string(made++);
        const std::string add = "useradd -M -N -s /usr/sbin/nologin " + name + " >/dev/null 2>&1";
        int rc = -1;
        for (int attempt = 0; attempt < 100 && rc != 0; ++attempt) {
            if (attempt > 0) ::usleep(50 * 1000);
            rc = std::system(add.c_str());
        }
        if (rc != 0) {
            why_ = "useradd " + name + " failed (status " + std::to_string(rc) + ")";
            return;
        }
        name_ = name;
        if (const passwd* pw = ::getpwnam(name_.c_str())) uid_ = pw->pw_uid;
        else why_ = "the new user " + name_ + " is not found";
    }
    ~TestUser() {
        if (name_.empty()) return;
        const std::string del = "userdel " + name_ + " >/dev/null 2>&1";
        for (int attempt = 0; attempt < 100 && std::system(del.c_str()) != 0; ++attempt) ::usleep(50 * 1000);
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    std::optional<uid_t> Uid() const { return uid_; }
    const std::string& Name() const { return name_; }
    const std::string& Why() const { return why_; }

private:
    std::string name_;
    std::optional<uid_t> uid_;
    std::string why_;
};

// A test that needs a second user: skipped where only root could make one,
// failed when root could not, so that a root run never loses it silently.
#define PELQ_REQUIRE_USER(user)                           \
    do {                                                  \
        if (!(user).Uid()) {                              \
            if (::geteuid() == 0) FAIL() << (user).Why(); \
            GTEST_SKIP() << (user).Why();                 \
        }                                                 \
    } while (false)

}  // namespace pelq::faults
