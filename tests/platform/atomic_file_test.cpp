#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/exepath.h"
#include "tests/support/temp_dir.h"

namespace pelq {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::MessageOf;
using test::ModeOf;

// The whole content at once, as the export and the settings save write it.
void Save(const fs::path& target, std::string_view content, const AtomicFileOptions& options = {}) {
    AtomicFileWriter writer(target, options);
    writer.Write(content);
    writer.Commit();
}

bool Exists(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

class SafeFileTest : public testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(SafeFileTest, ReadWholeFileKeepsEveryByte) {
    const std::string bytes = "a\r\nb\0c\n\xFF"s + std::string(200000, 'x');
    dir_.Put("f", bytes);
    EXPECT_EQ(ReadWholeFile(dir_ / "f"), bytes);
    dir_.Put("empty", "");
    EXPECT_EQ(ReadWholeFile(dir_ / "empty"), "");
}

TEST_F(SafeFileTest, ReadWholeFileNamesPathAndReason) {
    const fs::path missing = dir_ / "missing.ini";
    const std::string msg = MessageOf([&] { ReadWholeFile(missing); });
    EXPECT_EQ(msg, missing.string() + std::string(kMsgCannotRead) + " (" + std::strerror(ENOENT) + ")");
    const std::string dirMsg = MessageOf([&] { ReadWholeFile(dir_.path()); });
    EXPECT_EQ(dirMsg, dir_.path().string() + std::string(kMsgCannotRead) + " (" + std::strerror(EISDIR) + ")");
}

TEST_F(SafeFileTest, NewFileGetsExactlyTheModeAskedFor) {
    const mode_t oldMask = ::umask(022);
    Save(dir_ / "owner-only", "secret");
    Save(dir_ / "shared", "text", {.newFileMode = 0664});
    ::umask(oldMask);
    EXPECT_EQ(ReadWholeFile(dir_ / "owner-only"), "secret");
    EXPECT_EQ(ModeOf(dir_ / "owner-only"), 0600u);
    EXPECT_EQ(ModeOf(dir_ / "shared"), 0664u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"owner-only", "shared"}));
}

TEST_F(SafeFileTest, ReplacingKeepsTheExistingMode) {
    const fs::path target = dir_ / "pass.ini";
    test::WriteBytes(target, "a much longer old content that must leave no trace");
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    Save(target, "new", {.newFileMode = 0600});
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_EQ(ModeOf(target), 0604u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"pass.ini"}));
}

TEST_F(SafeFileTest, WritesThroughASymlink) {
    fs::create_directory(dir_ / "real");
    dir_.Put("real/pass.ini", "old");
    fs::create_symlink("real/pass.ini", dir_ / "link.ini");
    Save(dir_ / "link.ini", "new");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
    EXPECT_EQ(ReadWholeFile(dir_ / "real" / "pass.ini"), "new");
}

// The walk one name at a time resolves what the kernel would: dots,
// folders reached through symlinks (relative, absolute, to "/"), a chain.
TEST_F(SafeFileTest, PathsResolveAsTheKernelResolvesThem) {
    fs::create_directories(dir_ / "a" / "b");
    fs::create_symlink("a/b", dir_ / "rel");
    fs::create_symlink(dir_ / "a", dir_ / "abs");
    fs::create_symlink("/", dir_ / "root");
    fs::create_symlink("rel", dir_ / "chain");
    const std::string d = dir_.path().string();
    const std::pair<std::string, fs::path> cases[] = {
        {d + "/a/./b/out", dir_ / "a/b/out"},
        {d + "/a/b/../out", dir_ / "a/out"},
        {d + "/rel/out", dir_ / "a/b/out"},
        {d + "/rel/../out", dir_ / "a/out"},
        {d + "/abs/b/out", dir_ / "a/b/out"},
        {d + "/root" + d + "/a/out", dir_ / "a/out"},
        {d + "/chain/out", dir_ / "a/b/out"},
        {d + "//a///out", dir_ / "a/out"},
    };
    for (const auto& [given, lands] : cases) {
        SCOPED_TRACE(given);
        Save(given, given);
        EXPECT_EQ(ReadWholeFile(lands), given);
        fs::remove(lands);
    }
}

struct FailCase {
    const char* what;
    std::function<fs::path(const fs::path& dir)> target;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.what; }

class SafeFileFailure : public SafeFileTest, public testing::WithParamInterface<FailCase> {};

TEST_P(SafeFileFailure, LeavesNothingBehindAndNamesTheTarget) {
    dir_.Put("keep.ini", "untouched\r\n");
    const fs::path target = GetParam().target(dir_.path());
    const std::vector<std::string> before = dir_.Names();

    const std::string msg = MessageOf([&] { Save(target, "content"); });
    EXPECT_EQ(msg.rfind(target.string() + std::string(kMsgCannotWrite) + " (", 0), 0u) << msg;
    EXPECT_EQ(msg.back(), ')');
    EXPECT_EQ(dir_.Names(), before);
    EXPECT_EQ(ReadWholeFile(dir_ / "keep.ini"), "untouched\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SafeFileFailure,
    testing::Values(FailCase{"MissingFolder", [](const fs::path& d) { return d / "no" / "pass.ini"; }},
                    FailCase{"DirectoryInPlace",
                             [](const fs::path& d) {
                                 fs::create_directory(d / "pass.ini");
                                 return d / "pass.ini";
                             }},
                    FailCase{"FolderIsAFile", [](const fs::path& d) { return d / "keep.ini" / "x"; }},
                    FailCase{"UnderProc", [](const fs::path&) { return fs::path("/proc/version"); }}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(SafeFileTest, StreamingWriterJoinsAllPieces) {
    const fs::path target = dir_ / "big";
    std::string expected;
    {
        AtomicFileWriter w(target);
        for (std::size_t i = 0; i < 300; ++i) {
            // Pieces below, at and above the internal buffer size.
            const std::string piece(i % 7 == 0 ? 70000 : i * 13, static_cast<char>('a' + i % 26));
            w.Write(piece);
            expected += piece;
        }
        EXPECT_FALSE(Exists(target));  // nothing visible before the commit
        w.Commit();
        EXPECT_THROW(w.Write("late"), Error);
    }
    EXPECT_EQ(ReadWholeFile(target), expected);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"big"}));
}

TEST_F(SafeFileTest, StreamingWriterWithoutCommitChangesNothing) {
    dir_.Put("pass.ini", "old");
    {
        AtomicFileWriter w(dir_ / "pass.ini");
        w.Write(std::string(100000, 'n'));
    }
    EXPECT_EQ(ReadWholeFile(dir_ / "pass.ini"), "old");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"pass.ini"}));
}

// Resolved once: a symlink planted at the target while the file is written
// is replaced by the commit, not followed onto a file elsewhere.
TEST_F(SafeFileTest, CommitGoesWhereTheTargetWasAtTheStart) {
    dir_.Put("victim", "keep");
    {
        AtomicFileWriter w(dir_ / "out.csv");
        w.Write("export");
        fs::create_symlink(dir_ / "victim", dir_ / "out.csv");
        w.Commit();
    }
    EXPECT_EQ(ReadWholeFile(dir_ / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir_ / "out.csv"));
    EXPECT_EQ(ReadWholeFile(dir_ / "out.csv"), "export");
}

// The files this process has open under `dir`, through /proc/self/fd.
std::vector<fs::path> OpenFilesUnder(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path to = fs::read_symlink(entry.path(), ec);
        if (!ec && to.string().rfind(dir.string() + "/", 0) == 0) found.push_back(entry.path());
    }
    return found;
}

class TempFileKinds : public SafeFileTest, public testing::WithParamInterface<bool> {
protected:
    AtomicFileOptions Options(bool lock = false) const {
        return {.lock = lock, .namedTempFile = GetParam()};
    }
};

// Another user must not be able to open the temporary file while the
// passwords go in, whatever mode the old file had.
TEST_P(TempFileKinds, TemporaryFileIsOwnerOnlyUntilTheCommit) {
    const fs::path target = dir_.Put("out.csv", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    const mode_t oldMask = ::umask(0);
    {
        AtomicFileWriter w(target, Options());
        w.Write(std::string(100000, 's'));
        const std::vector<fs::path> open = OpenFilesUnder(dir_.path());
        ASSERT_EQ(open.size(), 1u);
        struct stat st {};
        ASSERT_EQ(::stat(open.front().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        w.Commit();
    }
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(target), 0666u);  // the caller's own file keeps its mode
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"out.csv"});
}

// A signal that ends the process mid-write removes a named temporary file
// and the lock file; an unnamed one vanishes with the process anyway.
TEST_P(TempFileKinds, TerminatingSignalLeavesNothing) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            AtomicFileWriter w(dir_ / "pass.ini", Options(true));
            w.Write(std::string(200000, 'p'));
            ::raise(sig);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(dir_.Names(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TempFileKinds, testing::Bool(),
                         [](const auto& p) { return p.param ? "Named" : "Unnamed"; });

// What a save killed outright (SIGKILL between its link and its rename)
// leaves is a hidden complete copy; the next locked save removes it, and
// nothing else.
TEST_F(SafeFileTest, LockedSaveRemovesCopiesThatKilledSavesLeft) {
    dir_.Put("pass.ini", "old");
    dir_.Put(".pass.ini.AbCd1234", "left by a killed save");
    dir_.Put(".pass.ini.keep", "not a name of ours");
    dir_.Put(".other.ini.AbCd1234", "another file's");
    {
        AtomicFileWriter w(dir_ / "pass.ini", {.lock = true});
        w.Write("new");
        w.Commit();
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{".other.ini.AbCd1234", ".pass.ini.keep", "pass.ini"}));
    EXPECT_EQ(ReadWholeFile(dir_ / "pass.ini"), "new");
}

// A save that another holds up (a stuck process, a lock file someone keeps
// locked) gives up when its wait is over, saying why, and writes nothing;
// the lock file is left to its holder.
TEST_F(SafeFileTest, HeldLockFailsTheSaveClearly) {
    const fs::path ini = dir_.Put("pass.ini", "old");
    const int held = ::open((dir_ / "pass.ini.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string msg =
        MessageOf([&] { Save(ini, "new", {.lock = true, .lockWait = std::chrono::milliseconds(200)}); });
    ::close(held);
    EXPECT_EQ(msg, ini.string() + " に書き込めません (ほかの保存が 0.2 秒たっても終わりません。ロックファイル pass.ini.lock)");
    EXPECT_EQ(ReadWholeFile(ini), "old");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"pass.ini", "pass.ini.lock"}));
}

// Root replacing a file that another user made in root's own folder: the
// result is root's, with the mode asked for, not the other user's 0666.
TEST_F(SafeFileTest, AnotherUsersFileIsNotCarriedOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const fs::path target = dir_.Put("out.csv", "planted");
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chown(target.c_str(), 4242, 4242), 0);
    Save(target, "export");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadWholeFile(target), "export");
}

// /dev/stdout and its kin name a descriptor of this process: written into as
// it stands (appending where it appends), not replaced by a new file.
TEST_F(SafeFileTest, OwnDescriptorIsWrittenAsItStands) {
    const fs::path log = dir_.Put("log.txt", "log\n");
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    Save("/proc/self/fd/" + std::to_string(fd), "one\n");
    Save("/dev/fd/" + std::to_string(fd), "two\n");
    ::close(fd);
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadWholeFile(log), "log\none\ntwo\n");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"log.txt"});
}

TEST(ExecutableDir, HoldsThisTestProgram) {
    const fs::path dir = ExecutableDir();
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(dir / "platform_tests")) << dir;
}

}  // namespace
}  // namespace pelq
