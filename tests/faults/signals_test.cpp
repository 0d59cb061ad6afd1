// A signal in the middle of a save, or at the pass phrase prompt: no
// temporary file is left (a partial password list, a copy of the stored pass
// phrase), the terminal gets its echo back, and no core file or same-user
// tracer can read the pass phrase.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>

#include "child_process.h"
#include "fault_fs.h"
#include "settings/settings_file.h"
#include "tests/support/exec_args.h"

namespace pelq::faults {
namespace {

struct SignalCase {
    const char* name;
    int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// pelqpg ignores SIGPIPE (a closed pipe shows as a failed write); the core's
// handling of it is tested in tests/platform.
const SignalCase kSignals[] = {
    {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}, {"SIGKILL", SIGKILL}};

// Whether the process has a file open under `dir` (a temporary file being
// written shows so, named or not).
bool WritesUnder(pid_t pid, const fs::path& dir) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fds, ec)) {
        const fs::path to = fs::read_symlink(entry.path(), ec);
        if (!ec && to.string().rfind(dir.string() + "/", 0) == 0) return true;
    }
    return false;
}

class KilledBatch : public ::testing::TestWithParam<SignalCase> {};

// An endless ID list, so that the batch is surely mid-write when the signal comes.
TEST_P(KilledBatch, LeavesNoTemporaryFile) {
    TempDir dir, out;
    PassSettings s;
    s.pass = "common key";
    WriteSettingsFile(dir / "pass.ini", s);
    Child batch({"batch", "--ini", (dir / "pass.ini").string(), "-o", (out / "export.csv").string(), "-"});
    const std::string ids(64 * 1024, '\n');
    bool writing = false;
    for (int i = 0; i < 2000 && !writing; ++i) {
        ASSERT_TRUE(batch.Feed(ids));
        writing = WritesUnder(batch.Pid(), out.path());
    }
    ASSERT_TRUE(writing) << "the batch never opened its output";
    ASSERT_TRUE(batch.Feed(ids));
    ASSERT_EQ(::kill(batch.Pid(), GetParam().sig), 0);
    EXPECT_EQ(batch.Wait(), 128 + GetParam().sig);
    EXPECT_EQ(out.Names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledBatch, ::testing::ValuesIn(kSignals),
                         [](const auto& p) { return std::string(p.param.name); });

// A terminal of our own: the child's standard input and controlling terminal.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Ok() const { return slave_ >= 0; }
    int Slave() const { return slave_; }
    int Master() const { return master_; }
    // What the terminal has written so far (its echo), without waiting.
    std::string Shown() const {
        std::string text;
        char buf[256];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }
    bool Echo() const {
        termios t{};
        return ::tcgetattr(slave_, &t) == 0 && (t.c_lflag & ECHO) != 0;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

class KilledPrompt : public ::testing::TestWithParam<SignalCase> {};

// As under dash, which, unlike bash, does not restore the terminal itself.
TEST_P(KilledPrompt, RestoresTheEcho) {
    Pty pty;
    if (!pty.Ok()) GTEST_SKIP() << "no pseudo terminal here";
    ASSERT_TRUE(pty.Echo());
    TempDir dir;
    ChildOptions options;
    options.stdinFd = pty.Slave();
    options.newSession = true;
    Child prompt({"settings", "--ini", (dir / "pass.ini").string(), "--pass-stdin"}, options);
    const std::string shown = prompt.ReadStderrUntil("pass phrase: ");
    ASSERT_NE(shown.find("pass phrase: "), std::string::npos) << shown;
    ASSERT_FALSE(pty.Echo());
    ASSERT_EQ(::kill(prompt.Pid(), GetParam().sig), 0);
    EXPECT_EQ(prompt.Wait(), 128 + GetParam().sig);
    EXPECT_TRUE(pty.Echo());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

// Every signal whose default action ends the process gives the echo back
// (SIGSEGV is AddressSanitizer's own under it).
const SignalCase kPromptSignals[] = {
    {"SIGINT", SIGINT},          {"SIGTERM", SIGTERM}, {"SIGQUIT", SIGQUIT}, {"SIGHUP", SIGHUP},
    {"SIGUSR1", SIGUSR1},        {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM}, {"SIGVTALRM", SIGVTALRM},
    {"SIGPROF", SIGPROF},        {"SIGXCPU", SIGXCPU}, {"SIGXFSZ", SIGXFSZ}, {"SIGABRT", SIGABRT},
    {"SIGTRAP", SIGTRAP},        {"SIGSYS", SIGSYS},   {"SIGPWR", SIGPWR},   {"SIGIO", SIGIO},
#if !defined(__SANITIZE_ADDRESS__)
    {"SIGSEGV", SIGSEGV},
#endif
    {"SIGRTMIN_1", SIGRTMIN + 1}};
INSTANTIATE_TEST_SUITE_P(Signals, KilledPrompt, ::testing::ValuesIn(kPromptSignals),
                         [](const auto& p) { return std::string(p.param.name); });

// The state letter of /proc/PID/stat ('T' while stopped).
char ProcState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

// Ctrl-Z at the pass phrase prompt, then fg, as under a shell with job
// control: while stopped, the terminal echoes again (the shell and the user
// get it back as it was); continued, the echo is off again before the
// reading goes on, so the rest of the pass phrase never shows.
TEST(StoppedPrompt, GivesTheTerminalBackAndTakesItAgain) {
    Pty pty;
    if (!pty.Ok()) GTEST_SKIP() << "no pseudo terminal here";
    TempDir dir;
    const fs::path ini = dir / "pass.ini";
    int pidPipe[2], errPipe[2];
    ASSERT_EQ(::pipe2(pidPipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
    const test::ExecArgs exec(PELQPG_PATH, {"settings", "--ini", ini.string(), "--pass-stdin"});
    // A shell of our own: the session leader, with pelqpg as its foreground
    // job in a process group of its own (so that a stop is not discarded as
    // in an orphaned group).
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        if (::setsid() < 0 || ::ioctl(pty.Slave(), TIOCSCTTY, 0) != 0) ::_exit(120);
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            std::signal(SIGTTOU, SIG_IGN);
            if (::tcsetpgrp(pty.Slave(), ::getpid()) != 0) ::_exit(121);
            std::signal(SIGTTOU, SIG_DFL);
            ::dup2(pty.Slave(), 0);
            ::dup2(::open("/dev/null", O_WRONLY), 1);
            ::dup2(errPipe[1], 2);
            ::execve(exec.Argv()[0], exec.Argv(), exec.Envp());
            ::_exit(127);
        }
        ::setpgid(job, job);
        if (::write(pidPipe[1], &job, sizeof job) != sizeof job) ::_exit(122);
        int status = 0;
        while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {}
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::close(pidPipe[1]);
    ::close(errPipe[1]);
    pid_t job = -1;
    ASSERT_EQ(::read(pidPipe[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
    ::close(pidPipe[0]);
    std::string shown;
    for (char c; shown.find("pass phrase: ") == std::string::npos && ::read(errPipe[0], &c, 1) == 1;)
        shown += c;
    ASSERT_NE(shown.find("pass phrase: "), std::string::npos) << shown;
    ASSERT_FALSE(pty.Echo());

    ASSERT_EQ(::kill(job, SIGTSTP), 0);
    for (int i = 0; i < 1000 && ProcState(job) != 'T'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ProcState(job), 'T') << "pelqpg did not stop";
    EXPECT_TRUE(pty.Echo()) << "stopped with the echo off";

    ASSERT_EQ(::kill(job, SIGCONT), 0);
    for (int i = 0; i < 1000 && pty.Echo(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(pty.Echo()) << "continued with the echo on";
    const std::string typed = "continued key\n";
    ASSERT_EQ(::write(pty.Master(), typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

    int status = 0;
    ASSERT_EQ(::waitpid(shell, &status, 0), shell);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(errPipe[0]);
    // What the terminal showed: nothing of what was typed.
    EXPECT_EQ(pty.Shown().find("continued"), std::string::npos) << pty.Shown();
    EXPECT_TRUE(pty.Echo());
    EXPECT_EQ(ReadSettingsFile(ini).pass, "continued key");
}

std::string ProcLine(pid_t pid, const std::string& file, const std::string& start) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(start, 0) == 0) return line;
    }
    return "";
}

// Non-dumpable: /proc/PID/mem belongs to root, not to the process's user, so that
// a process of the same user can neither trace it nor read its memory; and no
// core file. The child starts with core files allowed, so that only pelqpg's
// own setting can bring both limits to 0.
TEST(ProcessMemory, CannotBeDumpedOrTraced) {
    std::unique_ptr<TestUser> user;
    ChildOptions options;
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    if (::geteuid() == 0) {
        user = std::make_unique<TestUser>();
        PELQ_REQUIRE_USER(*user);
        options.uid = user->Uid();
        core = {RLIM_INFINITY, RLIM_INFINITY};
    } else {
        if (core.rlim_max == 0) GTEST_SKIP() << "core files are forbidden here: no limit to see pelqpg lower";
        core.rlim_cur = core.rlim_max;
    }
    options.coreLimit = core;
    // Waits at the pass phrase, read from a pipe.
    Child waiting({"settings", "--ini", "/nonexistent/pass.ini", "--pass-stdin"}, options);
    // What proves pelqpg's own code has run: its executable first (the fork
    // of this test is not pelqpg, and its setuid alone gives /proc/PID/mem
    // to root), then the owner that its PR_SET_DUMPABLE gives, which comes
    // after its core limit.
    const fs::path proc = "/proc/" + std::to_string(waiting.Pid());
    bool started = false;
    struct stat st {};
    for (int i = 0; i < 1000; ++i) {
        std::error_code ec;
        if (!started) started = fs::read_symlink(proc / "exe", ec).filename() == "pelqpg";
        if (started && ::stat((proc / "mem").c_str(), &st) == 0 && st.st_uid == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(started) << "pelqpg never started";
    EXPECT_EQ(st.st_uid, 0u) << "the process is dumpable";
    std::istringstream fields(ProcLine(waiting.Pid(), "limits", "Max core file size").substr(18));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0");
    EXPECT_EQ(hard, "0");
}

}  // namespace
}  // namespace pelq::faults
