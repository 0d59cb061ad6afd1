// Attacks through folders that other users can write (/tmp, a shared drop
// folder), with the kernel's protected_* settings not to be relied on: what
// another user planted at the target (a symlink to a root-only file, a FIFO
// nobody reads, a file of theirs) is refused with nothing written, by every
// writer of the program. Runs as root, with a user made for the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../cli/pelqpg_runner.h"
#include "child_process.h"
#include "fault_fs.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "settings/settings_file.h"
#include "tests/support/batch_expect.h"

namespace pelq::faults {
namespace {

struct Attack {
    const char* name;
    // Plants the attacker's node under `base` (root's folder) and gives the
    // target the victim names; `victim` is a root-only file to protect.
    std::function<fs::path(const fs::path& base, const fs::path& victim, uid_t attacker)> plant;
};

void PrintTo(const Attack& a, std::ostream* os) { *os << a.name; }

fs::path StickyFolder(const fs::path& base) {
    const fs::path drop = base / "drop";
    fs::create_directory(drop);
    ::chmod(drop.c_str(), 01777);
    return drop;
}

void Own(const fs::path& node, uid_t uid) {
    ASSERT_EQ(::lchown(node.c_str(), uid, static_cast<gid_t>(-1)), 0);
}

fs::path PlantSymlink(const fs::path& at, const fs::path& to, uid_t uid) {
    fs::create_symlink(to, at);
    Own(at, uid);
    return at;
}

const Attack kAttacks[] = {
    {"SymlinkToRootOnlyFile",
     [](const fs::path& base, const fs::path& victim, uid_t uid) {
         return PlantSymlink(StickyFolder(base) / "out.csv", victim, uid);
     }},
    {"FifoWithoutReader",
     [](const fs::path& base, const fs::path&, uid_t uid) {
         const fs::path fifo = StickyFolder(base) / "out.csv";
         ::mkfifo(fifo.c_str(), 0666);
         Own(fifo, uid);
         return fifo;
     }},
    {"FilePrecreatedWorldWritable",
     [](const fs::path& base, const fs::path&, uid_t uid) {
         const fs::path file = StickyFolder(base) / "out.csv";
         WriteBytes(file, "planted");
         ::chmod(file.c_str(), 0666);
         Own(file, uid);
         return file;
     }},
    {"SymlinkedFolder",
     [](const fs::path& base, const fs::path& victim, uid_t uid) {
         return PlantSymlink(StickyFolder(base) / "sub", victim.parent_path(), uid) / "out.csv";
     }},
    {"SymlinkInFolderOfAnotherUser",
     [](const fs::path& base, const fs::path& victim, uid_t uid) {
         const fs::path home = base / "home";
         fs::create_directory(home);
         ::chmod(home.c_str(), 0755);
         Own(home, uid);
         return PlantSymlink(home / "out.csv", victim, uid);
     }},
    // A hard link of a symlink of root's own, as anyone can make where
    // protected_hardlinks is off: the symlink is root's, the name is not.
    {"HardLinkOfRootsSymlink",
     [](const fs::path& base, const fs::path& victim, uid_t) {
         const fs::path link = base / "roots-link";
         fs::create_symlink(victim, link);
         const fs::path at = StickyFolder(base) / "out.csv";
         fs::create_hard_link(link, at);
         return at;
     }},
    {"SymlinkInGroupWritableFolder",
     [](const fs::path& base, const fs::path& victim, uid_t uid) {
         const fs::path shared = base / "team";
         fs::create_directory(shared);
         ::chmod(shared.c_str(), 0770);
         return PlantSymlink(shared / "out.csv", victim, uid);
     }},
};

struct Writer {
    const char* name;
    const char* refused;  // what the message says before the target's path
    // Writes to `target`; the error text, or "" when it succeeded.
    std::function<std::string(const fs::path& target, const fs::path& scratch)> write;
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

PassSettings Settings() {
    PassSettings s;
    s.pass = "common key";
    return s;
}

const Writer kWriters[] = {
    {"Export", "cannot write ",
     [](const fs::path& target, const fs::path&) {
         const std::vector<IdRow> rows = test::RowsOf({"UserID1"}, "common key", 8, "abcdef");
         return ErrorOf([&] { WriteExportFile(target, rows, "", ','); });
     }},
    {"SaveSettings", "cannot write ",
     [](const fs::path& target, const fs::path&) {
         return ErrorOf([&] { WriteSettingsFile(target, Settings()); });
     }},
    {"CliBatch", "cannot write ",
     [](const fs::path& target, const fs::path& scratch) {
         WriteSettingsFile(scratch / "pass.ini", Settings());
         WriteBytes(scratch / "ids.txt", "UserID1\r\n");
         const test::RunResult r = test::RunPelqpg({"batch", "--ini", (scratch / "pass.ini").string(), "-o",
                                                    target.string(), (scratch / "ids.txt").string()});
         return r.status == 0 ? "" : r.err;
     }},
    // It reads the settings before it saves them: the read refuses.
    {"CliSettings", "cannot read ",
     [](const fs::path& target, const fs::path&) {
         const test::RunResult r = test::RunPelqpg({"settings", "--ini", target.string(), "--pass-stdin"},
                                                   test::Input("common key\n"));
         return r.status == 0 ? "" : r.err;
     }},
};

std::string Snapshot(const fs::path& node) {
    struct stat st {};
    if (::lstat(node.c_str(), &st) != 0) return "missing";
    std::string s =
        std::to_string(st.st_mode) + ":" + std::to_string(st.st_uid) + ":" + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode)) s += ":" + fs::read_symlink(node).string();
    if (S_ISREG(st.st_mode)) s += ":" + ReadBytes(node);
    return s;
}

class SharedFolder : public ::testing::TestWithParam<std::tuple<Attack, Writer>> {
protected:
    static void SetUpTestSuite() { user_ = std::make_unique<TestUser>(); }
    static void TearDownTestSuite() { user_.reset(); }
    static std::unique_ptr<TestUser> user_;
};
std::unique_ptr<TestUser> SharedFolder::user_;

TEST_P(SharedFolder, PlantedNodeIsRefusedAndNothingIsWritten) {
    PELQ_REQUIRE_USER(*user_);
    const auto& [attack, writer] = GetParam();
    TempDir base, scratch;
    fs::create_directory(base / "private");
    const fs::path victim = base / "private" / "victim";
    WriteBytes(victim, "root only\n");
    ::chmod(victim.c_str(), 0600);
    const fs::path target = attack.plant(base.path(), victim, *user_->Uid());
    const fs::path planted = fs::exists(fs::symlink_status(target)) ? target : target.parent_path();
    const std::string before = Snapshot(planted);
    const std::vector<std::string> namesBefore = Listing(planted.parent_path());

    const std::string error = writer.write(target, scratch.path());
    EXPECT_NE(error.find(writer.refused + target.string()), std::string::npos) << error;
    EXPECT_NE(error.find("other users"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(victim), "root only\n");
    EXPECT_EQ(Listing(victim.parent_path()), std::vector<std::string>{"victim"});
    EXPECT_EQ(Snapshot(planted), before);
    EXPECT_EQ(Listing(planted.parent_path()), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Attacks, SharedFolder,
                         ::testing::Combine(::testing::ValuesIn(kAttacks), ::testing::ValuesIn(kWriters)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

}  // namespace
}  // namespace pelq::faults
