// pelqpg settings: the listing, the changes and their checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "derive/password.h"
#include "platform/base64.h"
#include "settings/settings_check.h"
#include "tests/cli/pelqpg_fixture.h"

namespace pelq::test {
namespace {

// Gives the settings tests a suite name of their own over the shared helpers, and serves as the
// base of SetCheckTest below.
class SettingsTest : public PelqpgTest {};

// A pass key is answered with a pointer to --pass-stdin instead of the unknown-key text, in
// capitals too, so that comparison has to ignore case. The key list in the unknown-key message
// leaves pass out for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Settings, UsageTest,
    ::testing::Values(
        UsageCase{"SetWithoutPairs", {"settings", "--ini", "INI", "--set"}, "KEY=VALUE"},
        UsageCase{"SetWithoutEquals", {"settings", "--ini", "INI", "--set", "len"}, "KEY=VALUE"},
        UsageCase{"SetUnknownKey",
                  {"settings", "--ini", "INI", "--set", "length=8"},
                  "unknown settings key (keys: len, quote, r, C1, C21, C22, C23, C24, E3)"},
        UsageCase{"SetPassRefused", {"settings", "--ini", "INI", "--set", "pass=abcdefgh"}, "--pass-stdin"},
        UsageCase{
            "SetPassAnyCaseRefused", {"settings", "--ini", "INI", "--set", "PASS=abcdefgh"}, "--pass-stdin"},
        UsageCase{"SettingsOperandWithoutSet", {"settings", "--ini", "INI", "len=8"}, "--set"}),
    UsageCaseName);

// Compared as a whole, so the order of the keys counts too. The pass phrase appears only as set or
// not set, never as its text.
constexpr std::string_view kDefaultListing =
    "pass=<not set>\nlen=8\nquote=1\nr=1\nC1=0\nC21=1\nC22=0\nC23=1\nC24=0\nE3=2345678ACEFGHKRSUWXYZ\n";

TEST_F(SettingsTest, MissingSettingsFileListsTheDefaults) {
    const RunResult r = Run({"settings", "--ini", Ini()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDefaultListing);
    // Listing falls back to defaults in memory and must not create the file.
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

TEST_F(SettingsTest, SetWritesTheValuesAndTheListingShowsThem) {
    // Each value differs from its default, with all five C flags flipped, so a key that was
    // dropped on the way would show its default in the listing.
    SetOrFail("my common key",
              {"len=12", "quote=2", "r=3", "C1=1", "C21=0", "C22=1", "C23=0", "C24=1", "E3=ｱｲｳｴ!?"});
    const RunResult r = Run({"settings", "--ini", Ini()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pass=<set>\nlen=12\nquote=2\nr=3\nC1=1\nC21=0\nC22=1\nC23=0\nC24=1\nE3=ｱｲｳｴ!?\n");

    // Reads the file without going through the program, so an error made alike in writing and
    // listing cannot hide.
    const PassSettings s = ReadSettingsFile(Ini());
    EXPECT_EQ(s.pass, "my common key");
    EXPECT_EQ(s.E3, "\xB1\xB2\xB3\xB4!?");  // half-width katakana: one CP932 byte each
    // Owner read and write only, since the file holds the pass phrase.
    EXPECT_EQ(ModeOf(Ini()), 0600u);
}

TEST_F(SettingsTest, SetKeepsWhatItIsNotGiven) {
    SetOrFail("my common key", {"len=12", "quote=3"});
    // One --set takes several pairs, and no pass phrase is given, so the stored one must survive
    // the rewrite.
    const RunResult r = Run({"settings", "--ini", Ini(), "--set", "r=2", "C24=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const PassSettings s = ReadSettingsFile(Ini());
    EXPECT_EQ(s.pass, "my common key");
    EXPECT_EQ(s.len, 12);
    EXPECT_EQ(s.quote, QuoteMode::SingleQuote);
    EXPECT_EQ(s.r, CharMode::Select);
    EXPECT_TRUE(s.C24);
}

TEST_F(SettingsTest, SetKeepsOtherLinesOfTheFile) {
    WriteBytes(Ini(), "; issued by the office\r\n[Other]\r\nx=1\r\n[PelqPass]\r\nlen=9\r\n");
    // Only a pass phrase is given, so len=9 has to come from the file and not from the default of
    // 8.
    SetOrFail("my common key");
    const std::string content = ReadBytes(Ini());
    // The match stops at the section header, which leaves the order of keys inside the section
    // open.
    EXPECT_TRUE(content.starts_with("; issued by the office\r\n[Other]\r\nx=1\r\n[PelqPass]\r\n")) << content;
    EXPECT_EQ(ReadSettingsFile(Ini()).len, 9);
}

TEST_F(SettingsTest, PassPhraseLineLosesItsLineEndAndOuterBlanks) {
    // Only the first line counts: the two leading spaces, the trailing space and TAB and the CR LF
    // go, while the space between the words stays.
    ASSERT_EQ(
        Run({"settings", "--ini", Ini(), "--pass-stdin"}, Input("  inner space \t\r\nsecond line\n")).status,
        0);
    EXPECT_EQ(ReadSettingsFile(Ini()).pass, "inner space");
}

TEST_F(SettingsTest, PassPhraseInJapaneseIsStoredAsCp932) {
    SetOrFail("合言葉です");
    // Five characters of two CP932 bytes each, ten bytes in place of the fifteen they take in
    // UTF-8.
    EXPECT_EQ(ReadSettingsFile(Ini()).pass, "\x8D\x87\x8C\xBE\x97\x74\x82\xC5\x82\xB7");
}

struct CheckCase {
    const char* name;
    std::string pass;  // empty: no --pass-stdin
    Strings keys;
    // Looked for as a part of the error output, so a key name is enough where the full wording
    // does not matter.
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.name; }

// SettingsTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SetCheckTest : public SettingsTest, public ::testing::WithParamInterface<CheckCase> {};

// Every failed check or bad value leaves the file byte for byte as it was.
TEST_P(SetCheckTest, FailsWithItsMessageAndWritesNothing) {
    // Stores a valid phrase first, so a case that changes only keys fails for its own reason and
    // not for a missing phrase, and there is a file whose bytes can be compared.
    SetOrFail("original pass", {"len=10"});
    const std::string before = ReadBytes(Ini());
    const CheckCase& c = GetParam();
    RunResult r;
    // An empty phrase selects the route without --pass-stdin, so a case that wants to send an
    // empty phrase must hold something else, as PassEmpty does with a lone CR.
    if (c.pass.empty()) {
        Strings args{"settings", "--ini", Ini(), "--set"};
        args.insert(args.end(), c.keys.begin(), c.keys.end());
        r = Run(args);
    } else {
        r = Set(c.pass, c.keys);
    }
    // The command line is well formed and only a value is refused, hence 1 and not the 2 of a
    // usage error.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("pelqpg: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(Ini()), before);
}

const std::string kPassTooShort(kMsgPassTooShort);
const std::string kSelectNone(kMsgSelectNone);
const std::string kOrderTooShort(kMsgOrderTooShort);
const std::string kOrderHasControl(kMsgOrderHasControl);

// Lengths 1 and 31 lie just outside the range 2 to 30. "0x0C" would be 12, within range, so its
// refusal shows that only decimal is read. "  ab  " has six characters but two once the blanks go.
// ModeOutOfRange looks for "r must" because a lone "r" would match nearly any message.
// E3TabOutsideOrder keeps the default r=1: control characters are refused in every mode, unlike a
// short set.
INSTANTIATE_TEST_SUITE_P(
    Checks, SetCheckTest,
    ::testing::Values(CheckCase{"PassTooShort", "abc", {}, kPassTooShort},
                      CheckCase{"PassShortAfterBlanksDropped", "  ab  ", {}, kPassTooShort},
                      CheckCase{"PassEmpty", "\r", {}, kPassTooShort},
                      CheckCase{"SelectNone", "", {"r=2", "C21=0", "C22=0", "C23=0", "C24=0"}, kSelectNone},
                      CheckCase{"OrderTooShort", "", {"r=3", "E3=abc"}, kOrderTooShort},
                      CheckCase{"LenTooSmall", "", {"len=1"}, "len"},
                      CheckCase{"LenTooLarge", "", {"len=31"}, "len"},
                      CheckCase{"LenNotANumber", "", {"len=8x"}, "len"},
                      CheckCase{"LenHex", "", {"len=0x0C"}, "len"},
                      CheckCase{"QuoteOutOfRange", "", {"quote=4"}, "quote"},
                      CheckCase{"ModeOutOfRange", "", {"r=0"}, "r must"},
                      CheckCase{"BooleanNotZeroOrOne", "", {"C1=2"}, "C1"},
                      CheckCase{"BooleanWord", "", {"C22=true"}, "C22"},
                      CheckCase{"E3NotInCp932", "", {"E3=abc\U0001F600d"}, "CP932"},
                      CheckCase{"E3LineBreak", "", {"E3=abcd\nefgh"}, "E3"},
                      CheckCase{"E3Tab", "", {"r=3", "E3=abc\tdefg"}, kOrderHasControl},
                      CheckCase{"E3TabOutsideOrder", "", {"E3=\tabcd"}, kOrderHasControl},
                      CheckCase{"E3Escape", "", {"r=3", "E3=abcd\x1B"}, kOrderHasControl},
                      CheckCase{"PassNotInCp932", "pass\U0001F600 word", {}, "CP932"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(SettingsTest, ModeCheckOnlyForTheChosenMode) {
    // Boxes of Select may all be clear and E3 short while another mode is chosen.
    SetOrFail("original pass", {"r=1", "C21=0", "C22=0", "C23=0", "C24=0", "E3=ab"});
    EXPECT_EQ(ReadSettingsFile(Ini()).E3, "ab");
}

// With no file there is no stored phrase, so even a valid len=10 is refused, and the message has
// to say where a phrase was looked for and how to give one.
TEST_F(SettingsTest, PassPhraseCheckNamesTheFileWhenNoneIsSet) {
    const RunResult r = Run({"settings", "--ini", Ini(), "--set", "len=10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, kMsgPassTooShort)) << r.err;
    EXPECT_TRUE(Contains(r.err, Ini())) << r.err;
    EXPECT_TRUE(Contains(r.err, "--pass-stdin")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

// A set stored with a TAB (edited by hand, or written before such sets were
// refused) is reported by every command that reads it, with the file named;
// the passwords still come out. A change that replaces it says nothing of
// the old value.
TEST_F(SettingsTest, StoredSetWithControlCharacterIsReportedWhenLoaded) {
    // Written directly, because --set would refuse this E3. The phrase is properly encoded, so the
    // TAB is the only thing to report.
    WriteBytes(Ini(),
               "[PelqPass]\r\npass=" + EncodePassPhrase("stored set pass") + "\r\nr=3\r\nE3=abc\tdefg\r\n");
    const std::string report =
        "pelqpg: warning: the character set E3 in " + Ini() + " holds a control character";
    // The "-" makes batch read its list from standard input, which is why each run below is given
    // one ID line.
    for (const Strings& args :
         {Strings{"settings", "--ini", Ini()}, Strings{"derive", "--ini", Ini(), "UserID1"},
          Strings{"batch", "--ini", Ini(), "-"}}) {
        const RunResult r = Run(args, Input("UserID1\r\n"));
        // The report is a warning: the status stays 0 and the normal output still follows.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.starts_with(report)) << args[0] << ": " << r.err;
        EXPECT_TRUE(Contains(r.err, "--set E3=")) << r.err;
        EXPECT_NE(r.out, "") << args[0];
    }
    const RunResult fixed = Run({"settings", "--ini", Ini(), "--set", "E3=abcdefg"});
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    // The check has to look at the settings after the change; checking them as loaded would still
    // warn about the TAB.
    EXPECT_EQ(fixed.err, "");
    const RunResult after = Run({"derive", "--ini", Ini(), "UserID1"});
    EXPECT_EQ(after.err, "");
    // The file has no len, so the default 8 applies; a match shows that the new set is in use and
    // the stored phrase was kept.
    EXPECT_EQ(after.out, DerivePassword("stored set pass", "UserID1", 8, "abcdefg") + "\n");
}

TEST_F(SettingsTest, UndecodableStoredPassPhraseFails) {
    // Base64 comes in groups of four, and 43 characters make ten groups with three left over.
    WriteBytes(Ini(), "[PelqPass]\r\npass=" + std::string(43, 'A') + "\r\n");
    for (const Strings& args :
         {Strings{"settings", "--ini", Ini()}, Strings{"derive", "--ini", Ini(), "a"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Contains(r.err, std::string(kMsgUnevenBase64))) << r.err;
        // The phrase is decoded before anything is printed, so a failure leaves no partial
        // listing, nor one that shows the phrase as not set.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace pelq::test
