// A signal in the middle of a save, or at the pass phrase prompt: no
// temporary file is left (a partial password list, a copy of the stored pass
// phrase), the terminal gets its echo back, and no core file or same-user
// tracer can read the pass phrase.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "fault_fs.h"
#include "settings/settings_file.h"

namespace pelq::faults {
namespace {

struct SignalCase {
    const char* name;
    int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// pelqpg ignores SIGPIPE (a closed pipe shows as a failed write); the core's
// handling of it is tested in tests/platform.
const SignalCase kSignals[] = {{"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
                               {"SIGQUIT", SIGQUIT}, {"SIGKILL", SIGKILL}};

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

const SignalCase kPromptSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGQUIT", SIGQUIT}};
INSTANTIATE_TEST_SUITE_P(Signals, KilledPrompt, ::testing::ValuesIn(kPromptSignals),
                         [](const auto& p) { return std::string(p.param.name); });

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
