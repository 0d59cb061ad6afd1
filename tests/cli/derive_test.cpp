// pelqpg derive: the passwords of IDs given as arguments.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "derive/password.h"
#include "platform/cp932.h"
#include "tests/cli/pelqpg_fixture.h"

namespace pelq::test {
namespace {

class DeriveTest : public PelqpgTest {};

// The test body is in pelqpg_test.cpp, which replaces "INI" with the path of the fresh settings
// file.
INSTANTIATE_TEST_SUITE_P(Derive, UsageTest,
                         ::testing::Values(UsageCase{
                             "DeriveWithoutIds", {"derive", "--ini", "INI"}, "no ID"}),
                         UsageCaseName);

TEST_F(DeriveTest, PrintsOnePasswordPerIdInOrder) {
    SetOrFail("derive test pass", {"len=10"});
    // This ID has 43 characters, so the first 13 drop out and the note quotes the last 30. The
    // exact comparison of standard error below also shows that the other IDs cause no note.
    const std::string longId = "an-id-that-is-much-longer-than-thirty-bytes";
    // UserID2 comes first so that sorted output would fail. The empty ID yields an empty line,
    // which keeps output lines in step with the arguments.
    const RunResult r =
        Run({"derive", "--ini", Ini(), "UserID2", "UserID1", "", " UserID1", "UserID1 ", longId});
    ASSERT_EQ(r.status, 0) << r.err;
    auto pw = [](const Bytes& id) { return DerivePassword("derive test pass", id, 10, kOriginal); };
    EXPECT_EQ(r.out, pw("UserID2") + "\n" + pw("UserID1") + "\n" + "\n" + pw(" UserID1") + "\n" +
                         pw("UserID1 ") + "\n" + pw(longId) + "\n");
    EXPECT_NE(pw("UserID1 "), pw("UserID1"));  // so the line above shows no trimming
    // Of an ID longer than 30 characters only the last 30 count.
    EXPECT_EQ(r.err, "pelqpg: " + longId +
                         ": パスワードは ID のうち「-much-longer-than-thirty-bytes」だけで決まります\n");
}

TEST_F(DeriveTest, TakesIdsFromTheLocaleAsCp932) {
    SetOrFail("derive test pass");
    const RunResult r = Run({"derive", "--ini", Ini(), "テスト"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected value uses the six CP932 bytes of テスト; deriving from its nine UTF-8 bytes would
    // be a different input. 8 is the length when no len was set.
    EXPECT_EQ(r.out, DerivePassword("derive test pass", "\x83\x65\x83\x58\x83\x67", 8, kOriginal) + "\n");
}

TEST_F(DeriveTest, NotesWhichPartOfAnIdMadeItsPassword) {
    SetOrFail("derive test pass");
    const RunResult r = Run({"derive", "--ini", Ini(), "山田太郎", "UserID1", "山田花子"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One password for both, as their derived part 山田 is one.
    const std::string yamada =
        DerivePassword("derive test pass", "\x8E\x52\x93\x63\x91\xBE\x98\x59", 8, kOriginal);
    // Confirms the premise in the library itself: the two IDs share the bytes 8E 52 93 63 and
    // differ in the last four. The expected output below uses yamada for both.
    ASSERT_EQ(yamada, DerivePassword("derive test pass", "\x8E\x52\x93\x63\x89\xD4\x8E\x71", 8, kOriginal));
    EXPECT_EQ(r.out, yamada + "\n" + DerivePassword("derive test pass", "UserID1", 8, kOriginal) + "\n" +
                         yamada + "\n");
    EXPECT_EQ(r.err,
              "pelqpg: 山田太郎: パスワードは ID のうち「山田」だけで決まります\n"
              "pelqpg: 山田花子: パスワードは ID のうち「山田」だけで決まります\n");
}

TEST_F(DeriveTest, AfterDoubleDashTakesDashIds) {
    SetOrFail("derive test pass");
    // Without "--", the argument --help would print the usage text instead of a password.
    const RunResult r = Run({"derive", "--ini", Ini(), "--", "-x", "--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, DerivePassword("derive test pass", "-x", 8, kOriginal) + "\n" +
                         DerivePassword("derive test pass", "--help", 8, kOriginal) + "\n");
}

TEST_F(DeriveTest, WritesPasswordsInTheLocale) {
    // These half-width katakana take one byte each in CP932, B1 to B4, but three in UTF-8, so
    // printing the raw password bytes would fail the comparison.
    SetOrFail("derive test pass", {"r=3", "E3=ｱｲｳｴ"});
    const RunResult r = Run({"derive", "--ini", Ini(), "UserID1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<std::string> expected =
        Cp932ToUtf8(DerivePassword("derive test pass", "UserID1", 8, "\xB1\xB2\xB3\xB4"));
    ASSERT_TRUE(expected);
    EXPECT_EQ(r.out, *expected + "\n");
}

TEST_F(DeriveTest, RefusesAnIdOutsideCp932AndPrintsNothing) {
    SetOrFail("derive test pass");
    // The valid ID stands first: the empty output shows that no password is printed before the
    // later ID is refused.
    const RunResult r = Run({"derive", "--ini", Ini(), "UserID1", "user\U0001F600"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, "CP932")) << r.err;
}

TEST_F(DeriveTest, EmptyCharacterSetFromAnEditedFileFails) {
    // Written straight to disk, so the checks of the settings command play no part and derive
    // itself has to report the empty set.
    WriteBytes(Ini(), NoCharactersIni("derive test pass"));
    const RunResult r = Run({"derive", "--ini", Ini(), "UserID1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("pelqpg: ")) << r.err;
}

}  // namespace
}  // namespace pelq::test
