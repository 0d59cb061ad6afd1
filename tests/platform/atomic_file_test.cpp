#include "platform/atomic_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

TEST_F(SafeFileTest, ReadKeepsEveryByte) {
    const std::string bytes = "a\r\nb\0c\n\xFF"s + std::string(200000, 'x');
    dir_.Put("f", bytes);
    EXPECT_EQ(ReadFileIfPresent(dir_ / "f"), bytes);
    dir_.Put("empty", "");
    EXPECT_EQ(ReadFileIfPresent(dir_ / "empty"), "");
}

// No file is no failure (the settings then take their defaults); anything
// else that stops the read names the path and the reason.
TEST_F(SafeFileTest, ReadNamesPathAndReason) {
    EXPECT_EQ(ReadFileIfPresent(dir_ / "missing.ini"), std::nullopt);
    const std::string dirMsg = MessageOf([&] { ReadFileIfPresent(dir_.path()); });
    EXPECT_EQ(dirMsg,
              dir_.path().string() + std::string(kMsgCannotRead) + " (" + std::strerror(EISDIR) + ")");
    const fs::path big = dir_.Put("big.ini", std::string(100, 'x'));
    EXPECT_EQ(MessageOf([&] { ReadFileIfPresent(big, 99); }),
              big.string() + std::string(kMsgCannotRead) + " (" + std::strerror(EFBIG) + ")");
}

TEST_F(SafeFileTest, NewFileGetsExactlyTheModeAskedFor) {
    const mode_t oldMask = ::umask(022);
    Save(dir_ / "owner-only", "secret");
    Save(dir_ / "shared", "text", {.newFileMode = 0664});
    ::umask(oldMask);
    EXPECT_EQ(test::ReadBytes(dir_ / "owner-only"), "secret");
    EXPECT_EQ(ModeOf(dir_ / "owner-only"), 0600u);
    EXPECT_EQ(ModeOf(dir_ / "shared"), 0664u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"owner-only", "shared"}));
}

TEST_F(SafeFileTest, ReplacingKeepsTheExistingMode) {
    const fs::path target = dir_ / "pass.ini";
    test::WriteBytes(target, "a much longer old content that must leave no trace");
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    Save(target, "new", {.newFileMode = 0600});
    EXPECT_EQ(test::ReadBytes(target), "new");
    EXPECT_EQ(ModeOf(target), 0604u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"pass.ini"}));
}

TEST_F(SafeFileTest, WritesThroughASymlink) {
    fs::create_directory(dir_ / "real");
    dir_.Put("real/pass.ini", "old");
    fs::create_symlink("real/pass.ini", dir_ / "link.ini");
    Save(dir_ / "link.ini", "new");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
    EXPECT_EQ(test::ReadBytes(dir_ / "real" / "pass.ini"), "new");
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
        {d + "/a/./b/out", dir_ / "a/b/out"}, {d + "/a/b/../out", dir_ / "a/out"},
        {d + "/rel/out", dir_ / "a/b/out"},   {d + "/rel/../out", dir_ / "a/out"},
        {d + "/abs/b/out", dir_ / "a/b/out"}, {d + "/root" + d + "/a/out", dir_ / "a/out"},
        {d + "/chain/out", dir_ / "a/b/out"}, {d + "//a///out", dir_ / "a/out"},
    };
    for (const auto& [given, lands] : cases) {
        SCOPED_TRACE(given);
        Save(given, given);
        EXPECT_EQ(test::ReadBytes(lands), given);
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
    EXPECT_EQ(test::ReadBytes(dir_ / "keep.ini"), "untouched\r\n");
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
    EXPECT_EQ(test::ReadBytes(target), expected);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"big"}));
}

TEST_F(SafeFileTest, StreamingWriterWithoutCommitChangesNothing) {
    dir_.Put("pass.ini", "old");
    {
        AtomicFileWriter w(dir_ / "pass.ini");
        w.Write(std::string(100000, 'n'));
    }
    EXPECT_EQ(test::ReadBytes(dir_ / "pass.ini"), "old");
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
    EXPECT_EQ(test::ReadBytes(dir_ / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir_ / "out.csv"));
    EXPECT_EQ(test::ReadBytes(dir_ / "out.csv"), "export");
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
    AtomicFileOptions Options(bool lock = false) const { return {.lock = lock, .namedTempFile = GetParam()}; }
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

// Every signal whose default action ends the process, but SIGKILL. Under
// AddressSanitizer its own handler takes the faults.
std::vector<int> EndingSignals() {
    std::vector<int> sigs = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,   SIGTRAP,      SIGABRT,   SIGUSR1, SIGUSR2,
                             SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU,  SIGXFSZ,      SIGVTALRM, SIGPROF, SIGIO,
                             SIGPWR,  SIGSYS,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
#if !defined(__SANITIZE_ADDRESS__)
    sigs.insert(sigs.end(), {SIGSEGV, SIGBUS, SIGFPE});
#endif
    return sigs;
}

// A signal that ends the process mid-write removes a named temporary file
// and the lock file; an unnamed one vanishes with the process anyway.
TEST_P(TempFileKinds, TerminatingSignalLeavesNothing) {
    for (const int sig : EndingSignals()) {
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
    EXPECT_EQ(test::ReadBytes(dir_ / "pass.ini"), "new");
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
    EXPECT_EQ(msg, ini.string() +
                       " に書き込めません (ほかの保存が 0.2 秒たっても終わりません。ロックファイル " +
                       ini.string() + ".lock)");
    EXPECT_EQ(test::ReadBytes(ini), "old");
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
    EXPECT_EQ(test::ReadBytes(target), "export");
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
    EXPECT_EQ(test::ReadBytes(log), "log\none\ntwo\n");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"log.txt"});
}

std::string MyName() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw != nullptr ? pw->pw_name : "uid " + std::to_string(::geteuid());
}

// A folder the group can write: shared, whoever owns it.
fs::path GroupFolder(const test::TempDir& dir, const std::string& name = "team") {
    const fs::path team = dir / name;
    fs::create_directory(team);
    EXPECT_EQ(::chmod(team.c_str(), 0770), 0);
    return team;
}

// Nobody else may open the lock file, let alone lock it and hold off the
// saves: owner-only whatever the umask.
TEST_F(SafeFileTest, LockFileIsOwnerOnlyWhileHeld) {
    const mode_t oldMask = ::umask(0);
    {
        AtomicFileWriter w(dir_ / "pass.ini", {.lock = true});
        EXPECT_EQ(ModeOf(dir_ / "pass.ini.lock"), 0600u);
        w.Write("new");
        w.Commit();
    }
    ::umask(oldMask);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"pass.ini"});
}

// What stands at the lock's name and is no lock file of the caller's is
// refused, naming it and its owner: a symlink is not followed (nothing is
// made where it points), a FIFO does not hang the save.
TEST_F(SafeFileTest, NodeAtTheLocksNameThatIsNoFileIsRefused) {
    const fs::path ini = dir_.Put("pass.ini", "old");
    const fs::path lock = dir_ / "pass.ini.lock";
    const std::pair<const char*, std::function<void()>> plants[] = {
        {"シンボリックリンク", [&] { fs::create_symlink(dir_ / "made-by-the-lock", lock); }},
        {" FIFO ", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"フォルダー", [&] { fs::create_directory(lock); }},
    };
    for (const auto& [kind, plant] : plants) {
        SCOPED_TRACE(kind);
        plant();
        const std::string msg =
            MessageOf([&] { Save(ini, "new", {.lock = true, .lockWait = std::chrono::milliseconds(300)}); });
        EXPECT_EQ(msg, ini.string() + " に書き込めません (ロックファイル " + lock.string() + " が" + kind +
                           "です (所有者 " + MyName() + "))");
        EXPECT_EQ(test::ReadBytes(ini), "old");
        EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"pass.ini", "pass.ini.lock"}));
        fs::remove(lock);
    }
}

// The file is read by name once the lock is held, and judged on what was
// opened: a symlink put at the name meanwhile is not followed to a file of
// other settings.
TEST_F(SafeFileTest, SymlinkSwappedInUnderTheLockIsNotRead) {
    const fs::path ini = dir_.Put("pass.ini", "old");
    dir_.Put("other.ini", "other settings");
    AtomicFileWriter w(ini, {.lock = true});
    fs::remove(ini);
    fs::create_symlink("other.ini", ini);
    const std::string msg = MessageOf([&] { w.ReadCurrent(1024); });
    EXPECT_EQ(msg, ini.string() + " に書き込めません (" + ini.string() +
                       " は保存の途中でシンボリックリンクに変わりました (所有者 " + MyName() + "))");
    EXPECT_EQ(dir_.Read("other.ini"), "other settings");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"other.ini", "pass.ini"}));
}

// How many descriptors this process has open on `file`.
int OpenCount(const fs::path& file) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == file) ++n;
    }
    return n;
}

// Two first saves of a file that is not there yet: the second, which found
// no file before it waited, reads what the first wrote once it holds the
// lock, so nothing of the first is lost.
TEST_F(SafeFileTest, SaveThatWaitedReadsTheFileTheOtherMade) {
    const fs::path ini = dir_ / "pass.ini";
    std::optional<AtomicFileWriter> first(std::in_place, ini, AtomicFileOptions{.lock = true});
    std::string seen = "not read";
    std::thread second([&] {
        AtomicFileWriter w(ini, {.lock = true});
        seen = w.ReadCurrent(1024);
        w.Write(seen + "second\n");
        w.Commit();
    });
    // The second has walked to the file and waits at the lock.
    for (int i = 0; i < 1000 && OpenCount(dir_ / "pass.ini.lock") < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(OpenCount(dir_ / "pass.ini.lock"), 2);
    first->Write("first\n");
    first->Commit();
    first.reset();
    second.join();
    EXPECT_EQ(seen, "first\n");
    EXPECT_EQ(test::ReadBytes(ini), "first\nsecond\n");
}

// Where others can write the folder, an own file that someone may have put
// at the name (renamed there, hard-linked) gives no mode to the result.
TEST_F(SafeFileTest, ModeIsKeptOnlyWhereNoOtherUserCanWrite) {
    const fs::path team = GroupFolder(dir_);
    for (const auto& [folder, expected] : {std::pair{dir_.path(), 0664u}, std::pair{team, 0600u}}) {
        const fs::path out = folder / "out.csv";
        test::WriteBytes(out, "old");
        ASSERT_EQ(::chmod(out.c_str(), 0664), 0);
        Save(out, "export");
        EXPECT_EQ(ModeOf(out), expected) << folder;
    }
    // A file that holds a key never keeps a wider mode.
    const fs::path ini = dir_.Put("pass.ini", "old");
    ASSERT_EQ(::chmod(ini.c_str(), 0664), 0);
    Save(ini, "new", {.keepOwnMode = false});
    EXPECT_EQ(ModeOf(ini), 0600u);
}

// A save that must be a file is refused at a FIFO, without waiting for a
// reader, and at a device, which are written into as they stand otherwise.
TEST_F(SafeFileTest, RegularFileOnlyRefusesFifo) {
    const fs::path fifo = dir_ / "pass.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(MessageOf([&] { Save(fifo, "x", {.regularFileOnly = true, .lock = true}); }),
              fifo.string() + " に書き込めません (FIFO で、通常のファイルではありません)");
    EXPECT_EQ(MessageOf([&] { Save("/dev/stdout", "x", {.regularFileOnly = true}); }),
              "/dev/stdout に書き込めません "
              "(このプログラムの開いているファイル記述子で、通常のファイルではありません)");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"pass.ini"});
}

// Reads judge the file as the saves do: in a shared folder another user's
// file or symlink is not read (root can give nodes to another user).
TEST_F(SafeFileTest, ReadRefusesAnotherUsersNodeInASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const fs::path team = GroupFolder(dir_);
    const fs::path planted = team / "pass.ini";
    test::WriteBytes(planted, "their settings");
    ASSERT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
    EXPECT_EQ(MessageOf([&] { ReadFileIfPresent(planted); }),
              planted.string() + " を読み込めません (" + planted.string() +
                  " は他のユーザーが書き込めるフォルダーにある他のユーザー (uid 4242) のファイルです)");
    // The same file of the caller's own is read, and so is one in a folder
    // no other user can write.
    ASSERT_EQ(::chown(planted.c_str(), 0, 0), 0);
    EXPECT_EQ(ReadFileIfPresent(planted), "their settings");
    const fs::path own = dir_.Put("own.ini", "mine");
    ASSERT_EQ(::chown(own.c_str(), 4242, 4242), 0);
    EXPECT_EQ(ReadFileIfPresent(own), "mine");
    EXPECT_EQ(ReadFileIfPresent(team / "missing.ini"), std::nullopt);
    EXPECT_EQ(ReadFileIfPresent(team / "missing" / "pass.ini"), std::nullopt);
}

// The lock laundered nothing: another user's lock file in a shared folder
// is refused (whoever holds it could swap the file meanwhile), and a file
// of theirs renamed over the target while the caller held its own lock is
// refused when it is read.
TEST_F(SafeFileTest, AnotherUsersLockOrFileUnderTheLockIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const fs::path team = GroupFolder(dir_);
    const fs::path ini = team / "pass.ini";
    test::WriteBytes(ini, "own settings");
    const fs::path lock = team / "pass.ini.lock";
    test::WriteBytes(lock, "");
    ASSERT_EQ(::chown(lock.c_str(), 4242, 4242), 0);
    EXPECT_EQ(
        MessageOf([&] { Save(ini, "new", {.lock = true, .lockWait = std::chrono::milliseconds(300)}); }),
        ini.string() + " に書き込めません (" + lock.string() +
            " は他のユーザーが書き込めるフォルダーにある他のユーザー (uid 4242) のロックファイルです)");
    fs::remove(lock);

    AtomicFileWriter w(ini, {.lock = true});
    const fs::path theirs = team / "theirs";
    test::WriteBytes(theirs, "their settings");
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    fs::rename(theirs, ini);
    EXPECT_EQ(MessageOf([&] { w.ReadCurrent(1024); }),
              ini.string() + " に書き込めません (" + ini.string() +
                  " は他のユーザーが書き込めるフォルダーにある他のユーザー (uid 4242) のファイルです)");
    EXPECT_EQ(test::ReadBytes(ini), "their settings");
    EXPECT_EQ(test::Listing(team), std::vector<std::string>{"pass.ini"});
}

// The folder a file lands in, met in a shared folder, must be the caller's
// or root's: another user's folder there may have been swapped in for the
// caller's by a rename (RENAME_EXCHANGE) while the path was walked.
TEST_F(SafeFileTest, AnotherUsersFolderInASharedFolderIsNotWrittenInto) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const fs::path team = GroupFolder(dir_);
    const fs::path out = team / "out";
    fs::create_directory(out);
    ASSERT_EQ(::chown(out.c_str(), 4242, 4242), 0);
    EXPECT_EQ(MessageOf([&] { Save(out / "class1.csv", "export"); }),
              (out / "class1.csv").string() + " に書き込めません (" + out.string() +
                  " は他のユーザーが書き込めるフォルダーにある他のユーザー (uid 4242) のフォルダーです)");
    EXPECT_TRUE(fs::is_empty(out));
    // In a folder that only its owner can write, their folder is where the
    // caller chose to write.
    const fs::path theirs = dir_ / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    Save(theirs / "class1.csv", "export");
    EXPECT_EQ(test::ReadBytes(theirs / "class1.csv"), "export");
}

TEST(ExecutableDir, HoldsThisTestProgram) {
    const fs::path dir = ExecutableDir();
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(dir / "platform_tests")) << dir;
}

}  // namespace
}  // namespace pelq
