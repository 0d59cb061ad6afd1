// Saving onto something that is not a regular file: a FIFO (a process
// substitution, a pipe to another program), a symlink to one, a device such
// as /dev/null. The bytes must go into it and the node must stay what it
// was; a file renamed over it would take its place (as root even over
// /dev/null) while the reader got nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "../cli/pelqpg_runner.h"
#include "child_process.h"
#include "fault_fs.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "platform/atomic_file.h"
#include "settings/settings_file.h"
#include "tests/support/batch_expect.h"
#include "tests/support/settings_printer.h"

namespace pelq::faults {
namespace {

// Reads a FIFO to its end on a thread of its own while the test writes. The
// read end is open before the writer comes, and a writer that never comes
// ends the wait after a few seconds instead of hanging the test.
class FifoReader {
public:
    explicit FifoReader(const fs::path& fifo)
        : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] {
              if (fd_ < 0) return;
              char buf[4096];
              for (;;) {
                  pollfd p{fd_, POLLIN, 0};
                  // Linux reports no hang-up before the first writer has come.
                  if (::poll(&p, 1, 5000) <= 0) break;
                  const ssize_t n = ::read(fd_, buf, sizeof buf);
                  if (n < 0 && errno == EAGAIN) continue;
                  if (n <= 0) break;
                  text_.append(buf, static_cast<std::size_t>(n));
              }
              ::close(fd_);
          }) {}
    ~FifoReader() {
        if (thread_.joinable()) thread_.join();
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    std::string Text() {
        thread_.join();
        return text_;
    }

private:
    int fd_;
    std::string text_;
    std::thread thread_;
};

bool IsFifo(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class SpecialTarget : public ::testing::Test {
protected:
    void SetUp() override {
        fifo_ = scratch_ / "out.fifo";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        rows_ = test::RowsOf({"UserID1", "", "UserID3"}, "common key", 8, "abcdef");
    }

    TempDir scratch_;
    fs::path fifo_;
    std::vector<IdRow> rows_;
};

TEST_F(SpecialTarget, ExportIntoFifoReachesItsReader) {
    FifoReader reader(fifo_);
    WriteExportFile(fifo_, rows_, "'", '\t');
    EXPECT_EQ(reader.Text(), test::ExportOf(rows_, "'", '\t'));
    EXPECT_TRUE(IsFifo(fifo_));
    EXPECT_EQ(scratch_.Names(), std::vector<std::string>{"out.fifo"});
}

TEST_F(SpecialTarget, ExportThroughSymlinkToFifoKeepsBoth) {
    const fs::path link = scratch_ / "link.csv";
    fs::create_symlink(fifo_, link);
    FifoReader reader(fifo_);
    WriteExportFile(link, rows_, "", ',');
    EXPECT_EQ(reader.Text(), test::ExportOf(rows_, "", ','));
    EXPECT_TRUE(IsFifo(fifo_));
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(SpecialTarget, CommandLineBatchIntoFifoReachesItsReader) {
    PassSettings s;
    s.pass = "common key";
    WriteSettingsFile(scratch_ / "pass.ini", s);
    WriteBytes(scratch_ / "ids.txt", "UserID1\r\nUserID3\r\n");
    FifoReader reader(fifo_);
    const test::RunResult r = test::RunPelqpg({"batch", "--ini", (scratch_ / "pass.ini").string(), "-o",
                                               fifo_.string(), (scratch_ / "ids.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes chars = BuildCharSet(ChoiceOf(s));
    EXPECT_EQ(reader.Text(),
              test::ExportOf(test::RowsOf({"UserID1", "UserID3"}, s.pass, s.len, chars), "", ','));
    EXPECT_TRUE(IsFifo(fifo_));
}

// pass.ini is no stream: a save onto the caller's own FIFO is refused at
// once, without waiting for a reader that never comes; reading it (the
// listing) still takes it as empty.
TEST_F(SpecialTarget, SettingsSaveOntoAFifoIsRefusedAtOnce) {
    Child save({"settings", "--ini", fifo_.string(), "--set", "len=9"});
    save.CloseStdin();
    const std::optional<int> status = save.TryWait(20000);
    ASSERT_TRUE(status.has_value()) << "the save waits on the FIFO";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(save.RestOfStderr(),
              "pelqpg: " + fifo_.string() + " に書き込めません (FIFO で、通常のファイルではありません)\n");
    EXPECT_TRUE(IsFifo(fifo_));
    const test::RunResult listing = test::RunPelqpg({"settings", "--ini", fifo_.string()});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("pass=<not set>\nlen=8\n"), std::string::npos) << listing.out;
}

// A private null device, so that a regression cannot replace the real one.
TEST_F(SpecialTarget, NullDeviceStaysADevice) {
    const fs::path null = scratch_ / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here: " << Reason(errno);
    }
    const int probe = ::open(null.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) GTEST_SKIP() << "device nodes cannot be opened here: " << Reason(errno);
    ::close(probe);

    // The settings are no stream: a save onto a device is refused; the
    // export goes into it.
    PassSettings s;
    s.pass = "common key";
    const std::string msg = test::MessageOf([&] { WriteSettingsFile(null, s); });
    EXPECT_EQ(msg, null.string() + " に書き込めません (デバイスで、通常のファイルではありません)");
    WriteExportFile(null, rows_, "", ',');
    struct stat st {};
    ASSERT_EQ(::lstat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
    EXPECT_EQ(ReadSettingsFile(null), PassSettings{});
    EXPECT_EQ(scratch_.Names(), (std::vector<std::string>{"null", "out.fifo"}));
}

}  // namespace
}  // namespace pelq::faults
