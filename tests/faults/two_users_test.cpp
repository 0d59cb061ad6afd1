// Two real users sharing a folder their group can write: the victim saves,
// derives and exports there, the attacker plants and swaps files, holds
// locks and exchanges folders. Whatever the attacker does, the victim's
// commands refuse the attacker's nodes, never take the attacker's pass
// phrase for their own, never write a key wider than owner-only, and never
// write into the attacker's folder. Runs as root, with two users made for
// the test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fault_fs.h"
#include "platform/atomic_file.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

namespace pelq::faults {
namespace {

struct Owner {
    uid_t uid;
    gid_t gid;
};

Owner OwnerOf(const fs::path& node) {
    struct stat st {};
    EXPECT_EQ(::lstat(node.c_str(), &st), 0) << node;
    return {st.st_uid, st.st_gid};
}

void Give(const fs::path& node, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(node.c_str(), uid, gid), 0) << node;
}

// Whether the process has `file` open (as a save waiting at a lock has its
// lock file).
bool HasOpen(pid_t pid, const fs::path& file) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        if (fs::read_symlink(fd.path(), ec) == file) return true;
    }
    return false;
}

class TwoUsers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        victim_ = std::make_unique<TestUser>();
        attacker_ = std::make_unique<TestUser>();
    }
    static void TearDownTestSuite() {
        attacker_.reset();
        victim_.reset();
    }

    void SetUp() override {
        PELQ_REQUIRE_USER(*victim_);
        PELQ_REQUIRE_USER(*attacker_);
        victimUid_ = *victim_->Uid();
        attackerUid_ = *attacker_->Uid();
        const passwd* v = ::getpwuid(victimUid_);
        const passwd* a = ::getpwuid(attackerUid_);
        ASSERT_TRUE(v != nullptr && a != nullptr);
        ASSERT_EQ(v->pw_gid, a->pw_gid) << "the two users need a group in common";
        group_ = v->pw_gid;
        // The victim's folder, which the group can write.
        ASSERT_EQ(::chmod(base_.path().c_str(), 0755), 0);
        team_ = base_ / "team";
        fs::create_directory(team_);
        Give(team_, victimUid_, group_);
        ASSERT_EQ(::chmod(team_.c_str(), 0770), 0);
        ini_ = team_ / "pass.ini";
    }

    // pelqpg as `uid`; its standard output goes to a file of its own.
    struct Run {
        int status;
        std::string out, err;
    };
    Run Pelqpg(uid_t uid, const std::vector<std::string>& args, const std::string& input = "") {
        const fs::path outFile = base_ / ("out." + std::to_string(runs_++));
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(out, 0);
        ChildOptions options;
        options.uid = uid;
        options.stdoutFd = out;
        Child child(args, options);
        ::close(out);
        child.Feed(input);
        child.CloseStdin();
        Run r;
        r.status = child.Wait();
        r.err = child.RestOfStderr();
        r.out = ReadBytes(outFile);
        fs::remove(outFile);
        return r;
    }

    // A settings file of `uid`'s with the pass phrase `pass`, made by pelqpg
    // as that user, then given `mode`.
    void MakeSettings(uid_t uid, const fs::path& at, const std::string& pass, mode_t mode) {
        const Run r = Pelqpg(uid, {"settings", "--ini", at.string(), "--pass-stdin"}, pass + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(::chmod(at.c_str(), mode), 0);
    }

    std::string AttackerName() const { return attacker_->Name(); }

    static std::unique_ptr<TestUser> victim_, attacker_;
    uid_t victimUid_ = 0, attackerUid_ = 0;
    gid_t group_ = 0;
    TempDir base_;
    fs::path team_, ini_;
    int runs_ = 0;
};
std::unique_ptr<TestUser> TwoUsers::victim_;
std::unique_ptr<TestUser> TwoUsers::attacker_;

// The attacker makes pass.ini.lock, holds flock on it, renames their own
// pass.ini (their pass phrase, 0644) over the victim's and lets go. The
// victim's waiting save must not take the lock on the attacker's file, read
// the attacker's settings and write them back as the victim's own.
TEST_F(TwoUsers, LockOnAnotherUsersLockFileLaundersNothing) {
    MakeSettings(victimUid_, ini_, "victim key", 0600);
    const fs::path theirs = team_ / ".theirs.ini";
    MakeSettings(attackerUid_, theirs, "attacker key", 0644);
    const std::string theirBytes = ReadBytes(theirs);
    const fs::path lock = team_ / "pass.ini.lock";

    AsUser attacker(attackerUid_, [&](AsUser& self) {
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
        self.Ready();
        if (::rename(theirs.c_str(), ini_.c_str()) != 0) return 2;
        ::close(fd);
        return 0;
    });
    ASSERT_TRUE(attacker.AwaitReady());
    ChildOptions options;
    options.uid = victimUid_;
    Child save({"settings", "--ini", ini_.string(), "--set", "quote=2"}, options);
    save.CloseStdin();
    // Refused at once; a save that waits at the lock instead would take it
    // once the attacker has swapped the file and let go.
    std::optional<int> status;
    for (int i = 0; i < 4000 && !status && !HasOpen(save.Pid(), lock); ++i) status = save.TryWait(5);
    attacker.Go();
    ASSERT_EQ(attacker.Wait(), 0);
    if (!status) status = save.Wait();
    const std::string err = save.RestOfStderr();
    EXPECT_EQ(*status, 1) << err;
    EXPECT_NE(err.find(lock.string() + " is another user's (" + AttackerName() +
                       ") lock file in a folder other users can write"),
              std::string::npos)
        << err;
    // Nothing of the victim's holds the attacker's settings.
    EXPECT_EQ(OwnerOf(ini_).uid, attackerUid_);
    EXPECT_EQ(ReadBytes(ini_), theirBytes);
}

// A lock file that the attacker left, unlocked, in any mode (one the victim
// cannot even open included), is refused the same way, naming it and them.
TEST_F(TwoUsers, AnotherUsersLockFileIsRefusedWhateverItsMode) {
    MakeSettings(victimUid_, ini_, "victim key", 0600);
    const std::string before = ReadBytes(ini_);
    const fs::path lock = team_ / "pass.ini.lock";
    for (const mode_t mode : {0644u, 0600u, 0666u}) {
        SCOPED_TRACE(mode);
        AsUser attacker(attackerUid_, [&](AsUser&) {
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            return fd >= 0 && ::fchmod(fd, mode) == 0 ? 0 : 1;
        });
        ASSERT_EQ(attacker.Wait(), 0);
        const Run r = Pelqpg(victimUid_, {"settings", "--ini", ini_.string(), "--set", "len=12"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pelqpg: cannot write " + ini_.string() + " (" + lock.string() +
                             " is another user's (" + AttackerName() +
                             ") lock file in a folder other users can write)\n");
        EXPECT_EQ(ReadBytes(ini_), before);
        fs::remove(lock);
    }
}

// The same swap while the victim's own save holds its own lock (which the
// attacker cannot open): the file read under the lock is judged on its
// descriptor, so the attacker's file is refused, not read.
TEST_F(TwoUsers, FileSwappedInWhileTheVictimWaitsIsRefused) {
    MakeSettings(victimUid_, ini_, "victim key", 0600);
    const fs::path theirs = team_ / ".theirs.ini";
    MakeSettings(attackerUid_, theirs, "attacker key", 0644);
    const std::string theirBytes = ReadBytes(theirs);
    // The victim's first save holds the lock (as a slow save would) while
    // the attacker swaps the file; the victim's second save waits for it.
    AsUser holder(victimUid_, [&](AsUser& self) {
        AtomicFileWriter w(ini_, {.keepOwnMode = false, .regularFileOnly = true, .lock = true});
        self.Ready();
        return 0;  // lets go without a commit
    });
    ASSERT_TRUE(holder.AwaitReady());
    // The attacker cannot get at the victim's lock.
    AsUser snoop(attackerUid_, [&](AsUser&) {
        return ::open((team_ / "pass.ini.lock").c_str(), O_RDONLY | O_CLOEXEC) < 0 && errno == EACCES ? 0 : 1;
    });
    EXPECT_EQ(snoop.Wait(), 0) << "the attacker could open the victim's lock file";
    ChildOptions options;
    options.uid = victimUid_;
    Child save({"settings", "--ini", ini_.string(), "--set", "quote=2"}, options);
    save.CloseStdin();
    // The victim has read its own settings and waits at the lock: it has
    // the lock file open.
    const fs::path lock = team_ / "pass.ini.lock";
    for (int i = 0; i < 4000 && !HasOpen(save.Pid(), lock); ++i) ::usleep(5000);
    ASSERT_TRUE(HasOpen(save.Pid(), lock)) << "the victim's save never waited at the lock";
    AsUser attacker(attackerUid_,
                    [&](AsUser&) { return ::rename(theirs.c_str(), ini_.c_str()) == 0 ? 0 : 1; });
    ASSERT_EQ(attacker.Wait(), 0);
    holder.Go();
    ASSERT_EQ(holder.Wait(), 0);
    const int status = save.Wait();
    const std::string err = save.RestOfStderr();
    EXPECT_EQ(status, 1) << err;
    EXPECT_EQ(err, "pelqpg: cannot write " + ini_.string() + " (" + ini_.string() + " is another user's (" +
                       AttackerName() + ") file in a folder other users can write)\n");
    EXPECT_EQ(OwnerOf(ini_).uid, attackerUid_);
    EXPECT_EQ(ReadBytes(ini_), theirBytes);
}

// One of the victim's own readable files put at pass.ini (renamed there by
// the attacker): the save of a new pass phrase comes out owner-only, never
// with the mode the attacker could read.
TEST_F(TwoUsers, SaveOverAWiderFileOfTheVictimsIsOwnerOnly) {
    const fs::path readable = team_ / "readable.txt";
    WriteBytes(readable, "readable\r\n");
    Give(readable, victimUid_, group_);
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    AsUser attacker(attackerUid_,
                    [&](AsUser&) { return ::rename(readable.c_str(), ini_.c_str()) == 0 ? 0 : 1; });
    ASSERT_EQ(attacker.Wait(), 0);
    Run r = Pelqpg(victimUid_, {"settings", "--ini", ini_.string(), "--pass-stdin"}, "new victim key\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(ini_), 0600u);
    EXPECT_EQ(OwnerOf(ini_).uid, victimUid_);

    // An export over the victim's own group-readable file in this folder is
    // owner-only too.
    const fs::path ids = base_ / "ids.txt";
    WriteBytes(ids, "UserID1\r\n");
    const fs::path out = team_ / "class1.csv";
    WriteBytes(out, "old export\r\n");
    Give(out, victimUid_, group_);
    ASSERT_EQ(::chmod(out.c_str(), 0664), 0);
    r = Pelqpg(victimUid_, {"batch", "--ini", ini_.string(), "-o", out.string(), ids.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(out), 0600u);
}

struct Plant {
    const char* name;
    const char* kind;  // as the message words it
    // Puts the attacker's node at `at`; `theirs` is a settings file of theirs.
    std::function<void(const fs::path& at, const fs::path& theirs, uid_t attacker, gid_t group)> put;
};

void PrintTo(const Plant& p, std::ostream* os) { *os << p.name; }

const Plant kPlants[] = {
    {"File", "file",
     [](const fs::path& at, const fs::path& theirs, uid_t, gid_t) { fs::rename(theirs, at); }},
    {"Symlink", "symbolic link",
     [](const fs::path& at, const fs::path& theirs, uid_t uid, gid_t group) {
         fs::create_symlink(theirs, at);
         ASSERT_EQ(::lchown(at.c_str(), uid, group), 0);
     }},
    {"Fifo", "FIFO",
     [](const fs::path& at, const fs::path&, uid_t uid, gid_t group) {
         ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
         ASSERT_EQ(::lchown(at.c_str(), uid, group), 0);
     }},
};

struct Reader {
    const char* name;
    std::vector<std::string> args;  // after --ini FILE; empty: the desktop program's read, in this process
};

void PrintTo(const Reader& r, std::ostream* os) { *os << r.name; }

const Reader kReaders[] = {
    {"Derive", {"derive", "UserID1"}},
    {"Batch", {"batch", "-"}},
    {"SettingsListing", {"settings"}},
    {"DesktopProgram", {}},
};

class PlantedSettings : public TwoUsers, public ::testing::WithParamInterface<std::tuple<Plant, Reader>> {};

// The attacker's pass.ini (a file, a symlink to one, a FIFO) in the shared
// folder: every read of the settings refuses it, naming the node and its
// owner, and derives nothing with the attacker's key.
TEST_P(PlantedSettings, AreRefusedByEveryRead) {
    const auto& [plant, reader] = GetParam();
    const fs::path home = base_ / "attacker";
    fs::create_directory(home);
    Give(home, attackerUid_, group_);
    const fs::path theirs = home / "pass.ini";
    MakeSettings(attackerUid_, theirs, "attacker key", 0644);
    plant.put(ini_, theirs, attackerUid_, group_);
    const std::string expected = "cannot read " + ini_.string() + " (" + ini_.string() +
                                 " is another user's (" + AttackerName() + ") " + plant.kind +
                                 " in a folder other users can write)";
    if (reader.args.empty()) {
        try {
            ReadSettingsFile(ini_);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
        return;
    }
    std::vector<std::string> args{reader.args.front(), "--ini", ini_.string()};
    args.insert(args.end(), reader.args.begin() + 1, reader.args.end());
    const Run r = Pelqpg(victimUid_, args, "UserID1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pelqpg: " + expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(Attacks, PlantedSettings,
                         ::testing::Combine(::testing::ValuesIn(kPlants), ::testing::ValuesIn(kReaders)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// pass.ini that is the victim's own (or root's), yet holds what the attacker
// chose: one of the victim's group-writable files renamed there and filled
// with the attacker's settings, or another name (a hard link, which anyone
// can make where protected_hardlinks is off; root makes it here) for a file
// whose settings the attacker knows. Every read refuses it, and so does a
// save, which would keep its settings under the victim's name.
enum class Laundered { GroupWritableFile, HardLinkOfRootsFile, HardLinkOfTheVictimsFile };

struct ContentPlant {
    const char* name;
    Laundered how;
};

void PrintTo(const ContentPlant& p, std::ostream* os) { *os << p.name; }

const ContentPlant kContentPlants[] = {
    {"GroupWritableFile", Laundered::GroupWritableFile},
    {"HardLinkOfRootsFile", Laundered::HardLinkOfRootsFile},
    {"HardLinkOfTheVictimsFile", Laundered::HardLinkOfTheVictimsFile},
};

const Reader kReadersAndSave[] = {
    {"Derive", {"derive", "UserID1"}},
    {"Batch", {"batch", "-"}},
    {"SettingsListing", {"settings"}},
    // pelqpg settings --set reads the settings first; the desktop program's
    // save reads them only under the lock.
    {"CliSave", {"settings", "--set", "quote=2"}},
    {"DesktopProgram", {}},
    {"DesktopSave", {}},
};

class LaunderedSettings : public TwoUsers,
                          public ::testing::WithParamInterface<std::tuple<ContentPlant, Reader>> {
protected:
    // Plants the attacker's settings at ini_; the reason a read gives.
    std::string Plant(Laundered how) {
        const fs::path home = base_ / "attacker";
        fs::create_directory(home);
        Give(home, attackerUid_, group_);
        const fs::path theirs = home / "pass.ini";
        MakeSettings(attackerUid_, theirs, "attacker key", 0644);
        const std::string theirBytes = ReadBytes(theirs);
        if (how == Laundered::GroupWritableFile) {
            const fs::path notes = team_ / "notes.txt";
            WriteBytes(notes, "meeting notes\r\n");
            Give(notes, victimUid_, group_);
            EXPECT_EQ(::chmod(notes.c_str(), 0664), 0);
            AsUser attacker(attackerUid_, [&](AsUser&) {
                if (::rename(notes.c_str(), ini_.c_str()) != 0) return 1;
                const int fd = ::open(ini_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                return fd >= 0 && ::write(fd, theirBytes.data(), theirBytes.size()) ==
                                      static_cast<ssize_t>(theirBytes.size())
                           ? 0
                           : 2;
            });
            EXPECT_EQ(attacker.Wait(), 0);
            return ini_.string() + " is a file other users can write (mode 0664)";
        }
        const fs::path source =
            how == Laundered::HardLinkOfRootsFile ? base_ / "sample.ini" : team_ / "old.ini";
        WriteBytes(source, theirBytes);
        if (how == Laundered::HardLinkOfTheVictimsFile) Give(source, victimUid_, group_);
        EXPECT_EQ(::chmod(source.c_str(), 0644), 0);
        fs::create_hard_link(source, ini_);
        return ini_.string() +
               " is a file with other names too (hard links) in a folder other users can write (links 2)";
    }
};

TEST_P(LaunderedSettings, AreRefusedByEveryReadAndBySaves) {
    const auto& [plant, reader] = GetParam();
    const std::string reason = Plant(plant.how);
    const std::string before = ReadBytes(ini_);
    const mode_t modeBefore = ModeOf(ini_);
    const std::vector<std::string> namesBefore = Listing(team_);
    if (reader.args.empty()) {
        // The desktop program's read or save, as the victim.
        const bool save = reader.name == std::string("DesktopSave");
        // Root's file is refused sooner by a save: the victim may not write it.
        const std::string why = save && plant.how == Laundered::HardLinkOfRootsFile ? Reason(EACCES) : reason;
        const std::string expected =
            (save ? "cannot write " : "cannot read ") + ini_.string() + " (" + why + ")";
        AsUser victim(victimUid_, [&](AsUser&) {
            try {
                if (save) WriteSettingsFile(ini_, PassSettings{.pass = "victim key"});
                else ReadSettingsFile(ini_);
            } catch (const Error& e) {
                if (std::string(e.what()) == expected) return 0;
                std::fprintf(stderr, "%s\n", e.what());
                return 2;
            }
            return 1;
        });
        EXPECT_EQ(victim.Wait(), 0) << "expected: " << expected;
        EXPECT_EQ(ReadBytes(ini_), before);
        EXPECT_EQ(ModeOf(ini_), modeBefore);
        EXPECT_EQ(Listing(team_), namesBefore);
        return;
    }
    std::vector<std::string> args{reader.args.front(), "--ini", ini_.string()};
    args.insert(args.end(), reader.args.begin() + 1, reader.args.end());
    const Run r = Pelqpg(victimUid_, args, "UserID1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pelqpg: cannot read " + ini_.string() + " (" + reason + ")\n");
    EXPECT_EQ(ReadBytes(ini_), before);
    EXPECT_EQ(ModeOf(ini_), modeBefore);
    EXPECT_EQ(Listing(team_), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Attacks, LaunderedSettings,
                         ::testing::Combine(::testing::ValuesIn(kContentPlants),
                                            ::testing::ValuesIn(kReadersAndSave)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// Another name that the attacker made for the victim's owner-only pass.ini
// (where protected_hardlinks is off) gives them nothing, and locks the
// victim out of nothing: reads and saves go on.
TEST_F(TwoUsers, OwnerOnlySettingsFileWithAnotherNameStaysUsable) {
    MakeSettings(victimUid_, ini_, "victim key", 0600);
    fs::create_hard_link(ini_, base_ / "their-name");
    Run r = Pelqpg(victimUid_, {"derive", "--ini", ini_.string(), "UserID1"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Pelqpg(victimUid_, {"settings", "--ini", ini_.string(), "--set", "len=12"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(ini_), 0600u);
}

// One of the victim's FIFOs that the group can write (as mkfifo makes it
// under umask 002), renamed to pass.ini: the attacker writes their settings
// into it while the victim reads. The read refuses it at once.
TEST_F(TwoUsers, GroupWritableFifoOfTheVictimsIsNoSettingsFile) {
    const fs::path home = base_ / "attacker";
    fs::create_directory(home);
    Give(home, attackerUid_, group_);
    const fs::path theirs = home / "pass.ini";
    MakeSettings(attackerUid_, theirs, "attacker key", 0644);
    const std::string theirBytes = ReadBytes(theirs);
    ASSERT_EQ(::mkfifo(ini_.c_str(), 0664), 0);
    Give(ini_, victimUid_, group_);
    ASSERT_EQ(::chmod(ini_.c_str(), 0664), 0);
    AsUser attacker(attackerUid_, [&](AsUser& self) {
        const int fd = ::open(ini_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 ||
            ::write(fd, theirBytes.data(), theirBytes.size()) != static_cast<ssize_t>(theirBytes.size()))
            return 1;
        self.Ready();
        return 0;  // the writer goes: the reader sees the end
    });
    ASSERT_TRUE(attacker.AwaitReady());
    ChildOptions options;
    options.uid = victimUid_;
    Child derive({"derive", "--ini", ini_.string(), "UserID1"}, options);
    derive.CloseStdin();
    std::optional<int> status;
    for (int i = 0; i < 4000 && !status && !HasOpen(derive.Pid(), ini_); ++i) status = derive.TryWait(5);
    attacker.Go();
    ASSERT_EQ(attacker.Wait(), 0);
    if (!status) status = derive.Wait();
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(derive.RestOfStderr(), "pelqpg: cannot read " + ini_.string() + " (" + ini_.string() +
                                         " is a FIFO other users can write (mode 0664))\n");
}

// The mirror for an export: one of the victim's FIFOs that the group can
// read, renamed to the export's name while the attacker reads it. The
// export refuses it and hands them no password.
TEST_F(TwoUsers, ExportIntoAFifoOthersCanReadIsRefused) {
    PassSettings s;
    s.pass = "victim key";
    const fs::path victimIni = base_ / "victim.ini";
    WriteSettingsFile(victimIni, s);
    Give(victimIni, victimUid_, group_);
    const fs::path ids = base_ / "ids.txt";
    WriteBytes(ids, "UserID1\r\n");
    const fs::path out = team_ / "class1.csv";
    ASSERT_EQ(::mkfifo(out.c_str(), 0664), 0);
    Give(out, victimUid_, group_);
    ASSERT_EQ(::chmod(out.c_str(), 0664), 0);
    AsUser attacker(attackerUid_, [&](AsUser& self) {
        const int fd = ::open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return 2;
        self.Ready();
        char buf[256];
        return ::read(fd, buf, sizeof buf) > 0 ? 1 : 0;
    });
    ASSERT_TRUE(attacker.AwaitReady());
    const Run r =
        Pelqpg(victimUid_, {"batch", "--ini", victimIni.string(), "-o", out.string(), ids.string()});
    attacker.Go();
    EXPECT_EQ(attacker.Wait(), 0) << "the attacker read the export";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pelqpg: cannot write " + out.string() + " (" + out.string() +
                         " is a FIFO other users can read (mode 0664))\n");
}

// A lock file that someone else may hold although no other user owns it:
// another name for root's file (a hard link), or one of the victim's own
// files that the group can open, renamed to the lock's name. The save
// refuses it, naming it, and writes nothing.
TEST_F(TwoUsers, LockFileThatOthersCouldHoldIsRefused) {
    MakeSettings(victimUid_, ini_, "victim key", 0600);
    const std::string before = ReadBytes(ini_);
    const fs::path lock = team_ / "pass.ini.lock";
    const fs::path rootFile = base_ / "root.txt";
    WriteBytes(rootFile, "root's\n");
    ASSERT_EQ(::chmod(rootFile.c_str(), 0644), 0);
    fs::create_hard_link(rootFile, lock);
    Run r = Pelqpg(victimUid_, {"settings", "--ini", ini_.string(), "--set", "len=12"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "pelqpg: cannot write " + ini_.string() + " (" + lock.string() +
                  " is a lock file with other names too (hard links) in a folder other users can write "
                  "(links 2))\n");
    EXPECT_EQ(ReadBytes(ini_), before);
    EXPECT_TRUE(fs::exists(lock));
    fs::remove(lock);

    const fs::path notes = team_ / "notes.txt";
    WriteBytes(notes, "");
    Give(notes, victimUid_, group_);
    ASSERT_EQ(::chmod(notes.c_str(), 0660), 0);
    AsUser attacker(attackerUid_,
                    [&](AsUser&) { return ::rename(notes.c_str(), lock.c_str()) == 0 ? 0 : 1; });
    ASSERT_EQ(attacker.Wait(), 0);
    r = Pelqpg(victimUid_, {"settings", "--ini", ini_.string(), "--set", "len=12"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pelqpg: cannot write " + ini_.string() + " (" + lock.string() +
                         " is a lock file other users can write (mode 0660))\n");
    EXPECT_EQ(ReadBytes(ini_), before);
}

// The victim's settings folder does not exist yet, and the attacker has put
// a symlink of theirs on its way (XDG_CONFIG_HOME in the group's folder) to
// a folder of the victim's: the folders are not made through it, and the
// refusal names it and its owner.
TEST_F(TwoUsers, SettingsFolderIsNotMadeThroughAPlantedSymlink) {
    const fs::path elsewhere = base_ / "victims";
    fs::create_directory(elsewhere);
    Give(elsewhere, victimUid_, group_);
    const fs::path config = team_ / "config";
    AsUser attacker(attackerUid_,
                    [&](AsUser&) { return ::symlink(elsewhere.c_str(), config.c_str()) == 0 ? 0 : 1; });
    ASSERT_EQ(attacker.Wait(), 0);
    SettingsPlace place;
    place.layout = SettingsLayout::Installed;
    place.xdgConfigHome = config.string();
    const fs::path ini = DefaultSettingsPath(place);
    const std::string expected = "cannot create " + (config / "pelqpg").string() + " (" + config.string() +
                                 " is another user's (" + AttackerName() +
                                 ") symbolic link in a folder other users can write)";
    AsUser victim(victimUid_, [&](AsUser&) {
        try {
            PrepareSettingsFolder(ini, place);
        } catch (const Error& e) {
            if (std::string(e.what()) == expected) return 0;
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
        return 1;
    });
    EXPECT_EQ(victim.Wait(), 0) << "expected: " << expected;
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The attacker exchanges the victim's export folder with a folder of their
// own, over and over (renameat2 RENAME_EXCHANGE), while the victim exports
// into it: each export lands in the victim's folder or is refused, and
// none in the attacker's.
TEST_F(TwoUsers, ExportNeverLandsInAFolderSwappedIn) {
    const fs::path out = team_ / "out";
    const fs::path evil = team_ / "evil";
    fs::create_directory(out);
    Give(out, victimUid_, group_);
    fs::create_directory(evil);
    Give(evil, attackerUid_, group_);
    ASSERT_EQ(::chmod(evil.c_str(), 0777), 0);
    PassSettings s;
    s.pass = "victim key";
    const fs::path victimIni = base_ / "victim.ini";
    WriteSettingsFile(victimIni, s);
    Give(victimIni, victimUid_, group_);
    const fs::path ids = base_ / "ids.txt";
    WriteBytes(ids, "UserID1\r\n");

    AsUser attacker(attackerUid_, [&](AsUser& self) {
        self.Ready();
        for (;;) ::renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE);
        return 0;
    });
    ASSERT_TRUE(attacker.AwaitReady());
    attacker.Go();
    int landed = 0, refused = 0;
    for (int i = 0; i < 60; ++i) {
        const Run r = Pelqpg(victimUid_, {"batch", "--ini", victimIni.string(), "-o",
                                          (out / "class1.csv").string(), ids.string()});
        if (r.status == 0) ++landed;
        else ++refused;
    }
    ::kill(attacker.Pid(), SIGKILL);
    attacker.Wait();
    // Whichever name each folder has now.
    for (const fs::path& folder : {out, evil}) {
        if (OwnerOf(folder).uid == attackerUid_) {
            EXPECT_TRUE(fs::is_empty(folder)) << "an export landed in the attacker's folder";
        }
    }
    EXPECT_EQ(landed + refused, 60);
}

}  // namespace
}  // namespace pelq::faults
