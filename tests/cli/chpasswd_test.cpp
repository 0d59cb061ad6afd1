// pelqpg batch --format chpasswd: its lines, the IDs it refuses, and (as
// root) the passwords it sets on real accounts through chpasswd(8), checked
// with the system's own hash against /etc/shadow.
#include <crypt.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "derive/password.h"
#include "main/batch/chpasswd.h"
#include "main/batch/idlist.h"
#include "platform/cp932.h"
#include "tests/cli/pelqpg_fixture.h"
#include "tests/faults/child_process.h"

namespace pelq::test {
namespace {

constexpr const char* kPass = "chpasswd test key";

class ChpasswdTest : public PelqpgTest {
protected:
    void SetUp() override { SetOrFail(kPass, {"len=12"}); }

    static Bytes PasswordOf(const Bytes& id) { return DerivePassword(kPass, id, 12, kOriginal); }

    RunResult Batch(const std::string& list, Strings options = {}) {
        WriteBytes(dir_ / "ids.txt", list);
        Strings args{"batch", "--ini", Ini(), "--format", "chpasswd"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back((dir_ / "ids.txt").string());
        return Run(args);
    }
};

TEST_F(ChpasswdTest, WritesIdColonPasswordLinesEndedByLf) {
    // Spaces around IDs go as the line rule says; quoting settings play no
    // part; CR LF and lone CR end lines as ever.
    ASSERT_EQ(Run({"settings", "--ini", Ini(), "--set", "quote=2"}).status, 0);
    const Bytes yamada = "\x8e\x52\x93\x63\x91\xbe\x98\x59";  // 山田太郎 in CP932
    const RunResult r = Batch("  alice\r\nbob smith\r" + yamada + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "alice:" + PasswordOf("alice") + "\nbob smith:" + PasswordOf("bob smith") + "\n" +
                         yamada + ":" + PasswordOf(yamada) + "\n");

    // In UTF-8, the same IDs and passwords.
    const RunResult u = Batch("alice\n山田太郎\n", {"--encoding", "utf-8"});
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(u.out, "alice:" + PasswordOf("alice") + "\n山田太郎:" + PasswordOf(yamada) + "\n");
}

TEST_F(ChpasswdTest, FileIsOwnerOnlyAndTheSameForEveryNumberOfJobs) {
    std::string list;
    for (int i = 0; i < 30000; ++i) list += "user" + std::to_string(i) + "\n";
    std::string expected;
    for (int i = 0; i < 30000; ++i) {
        const Bytes id = "user" + std::to_string(i);
        expected += id + ":" + PasswordOf(id) + "\n";
    }
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const auto out = dir_ / (std::string("out") + jobs + ".tab");  // the name does not decide
        const RunResult r = Batch(list, {"--jobs", jobs, "-o", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadBytes(out), expected);
        EXPECT_EQ(ModeOf(out), 0600u);
    }
}

struct RefusedCase {
    const char* name;
    std::string list;
    bool utf8;
    int line;
    std::string_view message;
};

std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.name; }

class ChpasswdRefusedTest : public ChpasswdTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ChpasswdRefusedTest, StopsNamingTheLineAndLeavesTheFile) {
    const RefusedCase& c = GetParam();
    const auto out = dir_ / "accounts.txt";
    WriteBytes(out, "old accounts\n");
    Strings options{"-o", out.string()};
    if (c.utf8) options.insert(options.end(), {"--encoding", "utf-8"});
    const RunResult r = Batch(c.list, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pelqpg: " +
                         Format(c.message,
                                {{"file", (dir_ / "ids.txt").string()}, {"line", std::to_string(c.line)}}) +
                         "\n");
    EXPECT_EQ(ReadBytes(out), "old accounts\n");
    EXPECT_EQ(Listing(dir_.path()), (Strings{"accounts.txt", "ids.txt", "pass.ini"}));
}

const std::string k29 = "abcdefghijklmnopqrstuvwxyz012";

INSTANTIATE_TEST_SUITE_P(
    Ids, ChpasswdRefusedTest,
    ::testing::Values(
        RefusedCase{"EmptyLine", "alice\n\nbob\n", false, 2, kMsgChpasswdEmptyId},
        RefusedCase{"BlankLine", "alice\r\n \t \r\nbob\r\n", false, 2, kMsgChpasswdEmptyId},
        RefusedCase{"Colon", "alice\rbob\rcarol:x\r", false, 3, kMsgChpasswdColon},
        RefusedCase{"ColonUtf8", "alice\n:root\n", true, 2, kMsgChpasswdColon},
        RefusedCase{"TabInside", "alice\tbob\n", false, 1, kMsgChpasswdControl},
        RefusedCase{"ControlInside", "ok\na\x01z\n", false, 2, kMsgChpasswdControl},
        RefusedCase{"DeleteInside", "ok\nok2\na\x7fz\n", false, 3, kMsgChpasswdControl},
        RefusedCase{"UnassignedPair", "ok\nx\x85\x40y\n", false, 2, kMsgChpasswdNotText},
        // 29 bytes and a double-byte character: cut at 30 inside it.
        RefusedCase{"CutInsideACharacter", "ok\n" + k29 + "\x8e\x52\n", false, 2, kMsgChpasswdNotText},
        RefusedCase{"CutInsideACharacterUtf8", "ok\n" + k29 + "山\n", true, 2, kMsgChpasswdNotText}),
    [](const auto& c) { return std::string(c.param.name); });

// The batch runs on several threads in chunks of the list; the line named
// is the list's own, also far into it.
TEST_F(ChpasswdTest, NamesALineFarIntoTheList) {
    std::string list;
    for (int i = 1; i <= 40000; ++i)
        list += (i == 33333 ? std::string("bad:id") : "u" + std::to_string(i)) + "\r\n";
    const RunResult r = Batch(list, {"--jobs", "8", "-o", (dir_ / "out.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "ids.txt, line 33333: the ID holds ':'")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));

    // Into a pipe to chpasswd, not a line either: none of the accounts
    // before the refused one is changed.
    const RunResult piped = Batch(list, {"--jobs", "8"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "");
}

// ---- real accounts (root)

// The hash of the user's password in /etc/shadow; empty when not found.
std::string ShadowHash(const std::string& user) {
    std::ifstream shadow("/etc/shadow");
    std::string line;
    while (std::getline(shadow, line)) {
        if (line.starts_with(user + ":")) {
            const std::size_t end = line.find(':', user.size() + 1);
            return line.substr(user.size() + 1, end - user.size() - 1);
        }
    }
    return {};
}

// The system's own check: the password hashed with the salt and method of
// the stored hash gives the stored hash.
bool PasswordMatches(const std::string& password, const std::string& hash) {
    crypt_data data{};
    const char* made = crypt_r(password.c_str(), hash.c_str(), &data);
    return made != nullptr && made[0] != '*' && hash == made;
}

TEST_F(ChpasswdTest, SetsTheDerivedPasswordsOfRealAccounts) {
    std::vector<std::unique_ptr<faults::TestUser>> users;
    for (int i = 0; i < 3; ++i) {
        users.push_back(std::make_unique<faults::TestUser>());
        PELQ_REQUIRE_USER(*users.back());
    }
    std::string list;
    for (const auto& user : users) list += "  " + user->Name() + "\r\n";  // blanks the line rule trims
    WriteBytes(dir_ / "ids.txt", list);

    // The pipeline as an administrator types it.
    const std::string pipeline = "'" + std::string(PELQPG_PATH) + "' batch --ini '" + Ini() +
                                 "' --format chpasswd '" + (dir_ / "ids.txt").string() +
                                 "' | /usr/sbin/chpasswd";
    const RunResult r = RunProgram("/bin/sh", {"-c", "set -e; " + pipeline});
    ASSERT_EQ(r.status, 0) << r.err;

    for (const auto& user : users) {
        SCOPED_TRACE(user->Name());
        const std::string hash = ShadowHash(user->Name());
        ASSERT_FALSE(hash.empty());
        EXPECT_TRUE(PasswordMatches(PasswordOf(user->Name()), hash)) << hash;
        // The check itself tells passwords apart.
        EXPECT_FALSE(PasswordMatches(PasswordOf(user->Name() + "x"), hash));
    }
}

}  // namespace
}  // namespace pelq::test
