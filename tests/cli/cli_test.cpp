// pelqpg from the outside: commands, exit statuses, messages, and the files
// and streams it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "derive/kigou.h"
#include "derive/password.h"
#include "main/batch_encoding.h"
#include "main/export.h"
#include "main/idlist.h"
#include "platform/base64.h"
#include "platform/cp932.h"
#include "settings/settings_check.h"
#include "settings/settings_file.h"
#include "tests/cli/pelqpg_runner.h"

namespace pelq::test {
namespace {

using Strings = std::vector<std::string>;

// Takes the part as a view, so literals and strings both work. An empty part is found in any text,
// so a table row with an empty message would check nothing.
bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A settings file in a fresh folder, with helpers to fill it through pelqpg.
class PelqpgTest : public ::testing::Test {
protected:
    // Only builds the path and creates nothing. Tests rely on that: a file found here later was
    // written by pelqpg or by the test's own WriteBytes.
    std::string Ini() const { return (dir_ / "pass.ini").string(); }

    // Keeps the output of each run in outputs_ before handing the result back, so a test can
    // search everything printed so far. A direct call of RunPelqpg bypasses that record, so tests
    // that search outputs_ must go through here.
    RunResult Run(Strings args, const RunOptions& options = {}) {
        RunResult r = RunPelqpg(args, options);
        outputs_.push_back(r.out + r.err);
        return r;
    }

    // `settings --pass-stdin --set ...` on this test's file.
    RunResult Set(const std::string& pass, const Strings& keys = {}) {
        // The pass phrase travels on standard input and never as an argument, because `pass=`
        // after --set is refused as a usage error.
        Strings args{"settings", "--ini", Ini(), "--pass-stdin"};
        // --set is left out when there are no pairs, since --set with nothing after it exits with
        // status 2.
        if (!keys.empty()) {
            args.push_back("--set");
            args.insert(args.end(), keys.begin(), keys.end());
        }
        return Run(args, Input(pass + "\n"));
    }

    // Makes the settings file a test starts from. ASSERT_EQ returns from this helper only, so a
    // test that calls it in its body records a fatal failure but still runs on. Called from SetUp,
    // a fatal failure keeps googletest from running the test body.
    void SetOrFail(const std::string& pass, const Strings& keys = {}) {
        const RunResult r = Set(pass, keys);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // googletest builds a new fixture object for each test and each parameter, so no two tests
    // share a settings file or an export.
    TempDir dir_;
    std::vector<std::string> outputs_;  // every stdout and stderr seen
};

// ---- help and usage

struct HelpCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique in its table and made of letters, digits or underscores.
    const char* name;
    Strings args;
    // Only the start of standard output is compared, so the rest of the help text can change
    // freely.
    const char* usage;
};

// googletest prints parameters through this operator. Without it a failing case would be shown as
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const HelpCase& c) { return os << c.name; }

// Needs no settings file, so it stands on the plain googletest fixture and calls RunPelqpg itself.
class HelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, PrintsUsageOnStdoutAndSucceeds) {
    const RunResult r = RunPelqpg(GetParam().args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(GetParam().usage)) << r.out;
    // Help that was asked for is normal output: it goes to standard output with status 0, whereas
    // a usage error prints on standard error only and exits with 2.
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, HelpTest,
    ::testing::Values(HelpCase{"DashDashHelp", {"--help"}, "Usage: pelqpg COMMAND"},
                      HelpCase{"DashH", {"-h"}, "Usage: pelqpg COMMAND"},
                      HelpCase{"HelpCommand", {"help"}, "Usage: pelqpg COMMAND"},
                      HelpCase{"HelpOfBatch", {"help", "batch"}, "Usage: pelqpg batch"},
                      HelpCase{"DeriveHelp", {"derive", "--help"}, "Usage: pelqpg derive"},
                      HelpCase{"DeriveHelpAmongIds", {"derive", "someone", "-h"}, "Usage: pelqpg derive"},
                      HelpCase{"SettingsHelp", {"settings", "--help"}, "Usage: pelqpg settings"},
                      HelpCase{"BatchHelp", {"batch", "--help"}, "Usage: pelqpg batch"}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct UsageCase {
    const char* name;
    // The word INI stands for the path of the test's settings file, which isn't known yet when the
    // table is built. The test swaps it in.
    Strings args;
    const char* message;  // part of the first stderr line
};

std::ostream& operator<<(std::ostream& os, const UsageCase& c) { return os << c.name; }

// PelqpgTest already derives from ::testing::Test, so adding TestWithParam would bring in that
// base a second time. WithParamInterface adds the parameter alone. The other parameterised
// fixtures below do the same for the same reason.
class UsageTest : public PelqpgTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, ExitsWithTwoAndAHint) {
    Strings args = GetParam().args;
    for (std::string& a : args) {
        // Only an argument that is exactly INI is replaced, so a case has to pass the path as a
        // separate argument and not as --ini=INI.
        if (a == "INI") a = Ini();
    }
    const RunResult r = Run(args);
    // Status 2 is kept for a command line that can't be understood. Bad values, failed checks and
    // failed reads or writes give 1, as the later tests show.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("pelqpg: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, GetParam().message)) << r.err;
    EXPECT_TRUE(Contains(r.err, "--help")) << r.err;
    // Several cases name a valid --ini together with a bad --set, so this shows that the whole
    // command line is judged before anything is stored.
    EXPECT_FALSE(std::filesystem::exists(Ini())) << "a usage error wrote the settings file";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UsageTest,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "no command"},
        UsageCase{"UnknownCommand", {"generate"}, "unknown command (commands: derive, settings, batch, help)"},
        UsageCase{"HelpOfUnknownCommand", {"help", "generate"}, "unknown command"},
        UsageCase{"UnknownOption", {"derive", "--ini", "INI", "--fast", "a"}, "unknown option (options of derive: --ini, --help)"},
        UsageCase{"OptionBeforeCommand", {"--ini", "INI", "derive", "a"}, "unknown option (before the command: --help, --version)"},
        UsageCase{"IniWithoutValue", {"derive", "a", "--ini"}, "'--ini' needs a value"},
        UsageCase{"FlagWithValue", {"batch", "--tab=1", "x"}, "takes no value"},
        UsageCase{"DeriveWithoutIds", {"derive", "--ini", "INI"}, "no ID"},
        UsageCase{"BatchWithoutFile", {"batch", "--ini", "INI"}, "no ID file"},
        UsageCase{"BatchWithTwoFiles", {"batch", "--ini", "INI", "a", "b"}, "more than one"},
        UsageCase{"BadQuote", {"batch", "--ini", "INI", "--quote", "triple", "-"}, "--quote"},
        UsageCase{"JobsZero", {"batch", "--ini", "INI", "--jobs", "0", "-"}, "--jobs"},
        UsageCase{"JobsNotANumber", {"batch", "--ini", "INI", "--jobs=many", "-"}, "--jobs"},
        UsageCase{"BadEncoding", {"batch", "--ini", "INI", "--encoding", "utf8", "-"}, "--encoding takes cp932 or utf-8"},
        UsageCase{"SetWithoutPairs", {"settings", "--ini", "INI", "--set"}, "KEY=VALUE"},
        UsageCase{"SetWithoutEquals", {"settings", "--ini", "INI", "--set", "len"}, "KEY=VALUE"},
        UsageCase{"SetUnknownKey", {"settings", "--ini", "INI", "--set", "length=8"}, "unknown settings key (keys: len, quote, r, C1, C21, C22, C23, C24, E3)"},
        UsageCase{"SetPassRefused", {"settings", "--ini", "INI", "--set", "pass=abcdefgh"}, "--pass-stdin"},
        UsageCase{"SetPassAnyCaseRefused", {"settings", "--ini", "INI", "--set", "PASS=abcdefgh"}, "--pass-stdin"},
        UsageCase{"SettingsOperandWithoutSet", {"settings", "--ini", "INI", "len=8"}, "--set"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---- settings

constexpr std::string_view kDefaultListing =
    "pass=<not set>\nlen=8\nquote=1\nr=1\nC1=0\nC21=1\nC22=0\nC23=1\nC24=0\nE3=2345678ACEFGHKRSUWXYZ\n";

// Listing is a pure read: a missing file counts as one with every key at its default, and showing
// it must not create it.
TEST_F(PelqpgTest, MissingSettingsFileListsTheDefaults) {
    const RunResult r = Run({"settings", "--ini", Ini()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDefaultListing);
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

TEST_F(PelqpgTest, SetWritesTheValuesAndTheListingShowsThem) {
    SetOrFail("my common key", {"len=12", "quote=2", "r=3", "C1=1", "C21=0", "C22=1", "C23=0", "C24=1",
                                "E3=ｱｲｳｴ!?"});
    const RunResult r = Run({"settings", "--ini", Ini()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The listing says only whether a pass phrase is set. E3 comes back as the text that was
    // typed, although the file holds it in CP932.
    EXPECT_EQ(r.out, "pass=<set>\nlen=12\nquote=2\nr=3\nC1=1\nC21=0\nC22=1\nC23=0\nC24=1\nE3=ｱｲｳｴ!?\n");

    const PassSettings s = ReadSettingsFile(Ini());
    EXPECT_EQ(s.pass, "my common key");
    // Each of the four katakana is three bytes in the UTF-8 argument and one byte here, so E3
    // counts as six characters, not fourteen.
    EXPECT_EQ(s.E3, "\xB1\xB2\xB3\xB4!?");  // half-width katakana: one CP932 byte each
    // The file holds the pass phrase, so a newly made one may be read and written by its owner
    // only.
    EXPECT_EQ(ModeOf(Ini()), 0600u);
}

// The second run gives no --pass-stdin, so the stored pass phrase has to be read, checked again
// and carried over with len and quote. It also ties numbers to enum values: quote=3 is SingleQuote
// and r=2 is Select.
TEST_F(PelqpgTest, SetKeepsWhatItIsNotGiven) {
    SetOrFail("my common key", {"len=12", "quote=3"});
    const RunResult r = Run({"settings", "--ini", Ini(), "--set", "r=2", "C24=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const PassSettings s = ReadSettingsFile(Ini());
    EXPECT_EQ(s.pass, "my common key");
    EXPECT_EQ(s.len, 12);
    EXPECT_EQ(s.quote, QuoteMode::SingleQuote);
    EXPECT_EQ(s.r, CharMode::Select);
    EXPECT_TRUE(s.C24);
}

TEST_F(PelqpgTest, SetKeepsOtherLinesOfTheFile) {
    WriteBytes(Ini(), "; issued by the office\r\n[Other]\r\nx=1\r\n[PelqPass]\r\nlen=9\r\n");
    SetOrFail("my common key");
    const std::string content = ReadBytes(Ini());
    // Only the part before the keys is compared, so the test leaves open where the new pass line
    // goes inside its section. The comment, the foreign section and their CRLF line ends must
    // survive unchanged.
    EXPECT_TRUE(content.starts_with("; issued by the office\r\n[Other]\r\nx=1\r\n[PelqPass]\r\n")) << content;
    EXPECT_EQ(ReadSettingsFile(Ini()).len, 9);
}

// Only the first line of standard input counts. Its CRLF and the spaces and tabs at both ends are
// dropped, while the space between the two words belongs to the pass phrase.
TEST_F(PelqpgTest, PassPhraseLineLosesItsLineEndAndOuterBlanks) {
    ASSERT_EQ(Run({"settings", "--ini", Ini(), "--pass-stdin"}, Input("  inner space \t\r\nsecond line\n")).status, 0);
    EXPECT_EQ(ReadSettingsFile(Ini()).pass, "inner space");
}

TEST_F(PelqpgTest, PassPhraseInJapaneseIsStoredAsCp932) {
    SetOrFail("合言葉です");
    // Five characters of three UTF-8 bytes each become ten CP932 bytes. The derivation works on
    // these bytes, so storing the UTF-8 form would change the passwords.
    EXPECT_EQ(ReadSettingsFile(Ini()).pass, "\x8D\x87\x8C\xBE\x97\x74\x82\xC5\x82\xB7");
}

struct CheckCase {
    const char* name;
    // Because empty means that no pass phrase is sent, the case of an empty line uses "\r"
    // instead: Set adds "\n", and the line is empty once its CRLF is gone.
    std::string pass;   // empty: no --pass-stdin
    Strings keys;
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.name; }

class SetCheckTest : public PelqpgTest, public ::testing::WithParamInterface<CheckCase> {};

// Every failed check or bad value leaves the file byte for byte as it was.
TEST_P(SetCheckTest, FailsWithItsMessageAndWritesNothing) {
    // Starts from a valid file that differs from the defaults, so a rewrite with defaults or with
    // half of the new values would show in the byte comparison.
    SetOrFail("original pass", {"len=10"});
    const std::string before = ReadBytes(Ini());
    const CheckCase& c = GetParam();
    RunResult r;
    if (c.pass.empty()) {
        // Without a new pass phrase the stored one stays valid, so the failure has to come from
        // the keys under test.
        Strings args{"settings", "--ini", Ini(), "--set"};
        args.insert(args.end(), c.keys.begin(), c.keys.end());
        r = Run(args);
    } else {
        r = Set(c.pass, c.keys);
    }
    // These command lines are well formed and only their values are bad, hence status 1 and not
    // the 2 of a usage error.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("pelqpg: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(Ini()), before);
}

const std::string kPassTooShort(kMsgPassTooShort);
const std::string kSelectNone(kMsgSelectNone);
const std::string kOrderTooShort(kMsgOrderTooShort);

// The cases sit at the limits. "  ab  " is six characters as typed but two after trimming. Three
// characters in E3 are too few for r=3, while other tests here use four. For len, 1 and 31 both
// fail, and numbers must be plain decimal throughout, so 8x and 0x0C are refused.
INSTANTIATE_TEST_SUITE_P(
    Checks, SetCheckTest,
    ::testing::Values(
        CheckCase{"PassTooShort", "abc", {}, kPassTooShort},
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
        CheckCase{"PassNotInCp932", "pass\U0001F600 word", {}, "CP932"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The same values fail in SetCheckTest once r=2 or r=3 is given. With r=1 the clear boxes and the
// two-character E3 are stored as they are, so a user can switch modes without first repairing the
// unused ones.
TEST_F(PelqpgTest, ModeCheckOnlyForTheChosenMode) {
    // Boxes of Select may all be clear and E3 short while another mode is chosen.
    SetOrFail("original pass", {"r=1", "C21=0", "C22=0", "C23=0", "C24=0", "E3=ab"});
    EXPECT_EQ(ReadSettingsFile(Ini()).E3, "ab");
}

// The checks look at the merged settings and not just at the keys on the command line. len=10 is
// fine by itself, but the missing file has no pass phrase, so nothing is written and the message
// says where and how to set one.
TEST_F(PelqpgTest, PassPhraseCheckNamesTheFileWhenNoneIsSet) {
    const RunResult r = Run({"settings", "--ini", Ini(), "--set", "len=10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, kMsgPassTooShort)) << r.err;
    EXPECT_TRUE(Contains(r.err, Ini())) << r.err;
    EXPECT_TRUE(Contains(r.err, "--pass-stdin")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

TEST_F(PelqpgTest, UndecodableStoredPassPhraseFails) {
    // 43 characters don't divide into Base64 groups of four: ten groups leave three over. The
    // value is written directly because `settings` would only store a properly encoded one.
    WriteBytes(Ini(), "[PelqPass]\r\npass=" + std::string(43, 'A') + "\r\n");
    for (const Strings& args : {Strings{"settings", "--ini", Ini()}, Strings{"derive", "--ini", Ini(), "a"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Contains(r.err, std::string(kMsgUnevenBase64))) << r.err;
        // The listing fails as a whole. It must not print the keys that can be read next to a pass
        // phrase that can't.
        EXPECT_EQ(r.out, "");
    }
}

// ---- factory pass phrase and no pass phrase

TEST_F(PelqpgTest, FactoryPassPhraseWarnsButGoesOn) {
    std::string warning(kFactoryWarningText);
    // The warning text is parted by a CRLF, so the first line ends before '\r' and the second
    // starts after '\n'. The two are searched for separately because pelqpg has to print them
    // without the carriage return, as checked below.
    const std::string firstLine = warning.substr(0, warning.find('\r'));
    const std::string secondLine = warning.substr(warning.find('\n') + 1);

    const RunResult set = Set("Factory");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(Contains(set.err, firstLine)) << set.err;
    EXPECT_TRUE(Contains(set.err, secondLine)) << set.err;
    EXPECT_FALSE(Contains(set.err, "\r"));

    const RunResult derive = Run({"derive", "--ini", Ini(), "UserID1"});
    EXPECT_EQ(derive.status, 0) << derive.err;
    EXPECT_TRUE(Contains(derive.err, firstLine)) << derive.err;
    // The file was made with a pass phrase only, so length 8 and the default CharSetChoice apply.
    // derive ends a password with "\n", while the batch rows below end with "\r\n".
    EXPECT_EQ(derive.out, DerivePassword("Factory", "UserID1", 8, BuildCharSet(CharSetChoice{})) + "\n");

    const RunResult batch = Run({"batch", "--ini", Ini(), "-"}, Input("UserID1\n"));
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(Contains(batch.err, firstLine)) << batch.err;
    EXPECT_EQ(batch.out, "UserID1," + DerivePassword("Factory", "UserID1", 8, BuildCharSet(CharSetChoice{})) + "\r\n");

    // Changing another key of a factory file warns again, as the dialog's OK does.
    const RunResult len = Run({"settings", "--ini", Ini(), "--set", "len=9"});
    EXPECT_EQ(len.status, 0);
    // No pass phrase is given in this run, so the warning has to come from the one already stored.
    EXPECT_TRUE(Contains(len.err, firstLine)) << len.err;
}

TEST_F(PelqpgTest, DeriveAndBatchRefuseWithoutPassPhrase) {
    // The file exists and is valid, so the refusal is about the missing pass phrase and not about
    // a missing file.
    WriteBytes(Ini(), "[PelqPass]\r\nlen=10\r\n");
    const auto out = dir_ / "out.csv";
    for (const Strings& args : {Strings{"derive", "--ini", Ini(), "UserID1"},
                                Strings{"batch", "--ini", Ini(), "-o", out.string(), "-"}}) {
        // Both commands get a list on standard input; only batch, with its "-", has a use for it.
        const RunResult r = Run(args, Input("UserID1\n"));
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, "no pass phrase")) << r.err;
        EXPECT_TRUE(Contains(r.err, Ini())) << r.err;
        // The message holds a command ready to paste, with the path in single quotes so that a
        // shell takes it as one word.
        EXPECT_TRUE(Contains(r.err, "pelqpg settings --ini '" + Ini() + "' --pass-stdin")) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// ---- derive

const Bytes kOriginal = "2345678acefghkrsuwxyz";

// Each argument gives one output line, in order and with duplicates of meaning kept apart. The
// empty ID gives an empty line instead of being skipped, so line n always belongs to argument n.
// Unlike lines of a batch list, arguments keep their outer blanks.
TEST_F(PelqpgTest, DerivePrintsOnePasswordPerIdInOrder) {
    SetOrFail("derive test pass", {"len=10"});
    const std::string longId = "an-id-that-is-much-longer-than-thirty-bytes";
    const RunResult r = Run({"derive", "--ini", Ini(), "UserID2", "UserID1", "", " UserID1", "UserID1 ", longId});
    ASSERT_EQ(r.status, 0) << r.err;
    auto pw = [](const Bytes& id) { return DerivePassword("derive test pass", id, 10, kOriginal); };
    EXPECT_EQ(r.out, pw("UserID2") + "\n" + pw("UserID1") + "\n" + "\n" + pw(" UserID1") + "\n" +
                         pw("UserID1 ") + "\n" + pw(longId) + "\n");
    EXPECT_NE(pw("UserID1 "), pw("UserID1"));  // so the line above shows no trimming
    EXPECT_EQ(r.err, "");
}

TEST_F(PelqpgTest, DeriveTakesIdsFromTheLocaleAsCp932) {
    SetOrFail("derive test pass");
    const RunResult r = Run({"derive", "--ini", Ini(), "テスト"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The three characters become six CP932 bytes before the derivation, so the same ID gives the
    // same password here as in a CP932 list.
    EXPECT_EQ(r.out, DerivePassword("derive test pass", "\x83\x65\x83\x58\x83\x67", 8, kOriginal) + "\n");
}

// After "--" nothing is an option any more, so even --help is taken as an ID and gets a password.
TEST_F(PelqpgTest, DeriveAfterDoubleDashTakesDashIds) {
    SetOrFail("derive test pass");
    const RunResult r = Run({"derive", "--ini", Ini(), "--", "-x", "--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, DerivePassword("derive test pass", "-x", 8, kOriginal) + "\n" +
                         DerivePassword("derive test pass", "--help", 8, kOriginal) + "\n");
}

TEST_F(PelqpgTest, DeriveWritesPasswordsInTheLocale) {
    SetOrFail("derive test pass", {"r=3", "E3=ｱｲｳｴ"});
    const RunResult r = Run({"derive", "--ini", Ini(), "UserID1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With r=3 the four bytes of E3 are the whole character set. The derived password is therefore
    // eight CP932 bytes, which become 24 bytes of UTF-8 on output, three for each half-width
    // katakana.
    const std::optional<std::string> expected =
        Cp932ToUtf8(DerivePassword("derive test pass", "UserID1", 8, "\xB1\xB2\xB3\xB4"));
    ASSERT_TRUE(expected);
    EXPECT_EQ(r.out, *expected + "\n");
}

// The first ID is fine, yet its password must not appear: all IDs are converted before any
// password is printed, so a script never gets a partial list.
TEST_F(PelqpgTest, DeriveRefusesAnIdOutsideCp932AndPrintsNothing) {
    SetOrFail("derive test pass");
    const RunResult r = Run({"derive", "--ini", Ini(), "UserID1", "user\U0001F600"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, "CP932")) << r.err;
}

// A settings file as edited by hand: mode Select with every group off.
std::string NoCharactersIni(const std::string& pass) {
    // `settings --set` refuses this combination, so the text is built by hand. Clearing C21 and
    // C23 is enough because C22 and C24 are 0 by default.
    return "[PelqPass]\r\npass=" + EncodePassPhrase(pass) + "\r\nlew=53\r\nh=2\r\nR36=1\r\nR97=5\r\n";
}

TEST_F(PelqpgTest, EmptyCharacterSetFromAnEditedFileFails) {
    WriteBytes(Ini(), NoCharactersIni("derive test pass"));
    const RunResult r = Run({"derive", "--ini", Ini(), "UserID1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("pelqpg: ")) << r.err;
}

// ---- write failures on standard output

TEST_F(PelqpgTest, FullDiskOnStdoutFails) {
    SetOrFail("derive test pass");
    for (const Strings& args : {Strings{"derive", "--ini", Ini(), "UserID1"}, Strings{"settings", "--ini", Ini()},
                                Strings{"batch", "--ini", Ini(), "-"}, Strings{"--help"}}) {
        RunOptions options = Input("UserID1\n");
        // On Linux each write to /dev/full fails with ENOSPC. Output as short as this can wait in
        // a buffer until it is flushed, so the exit status has to take in the flush as well as the
        // writes. Help output is held to the same rule.
        options.stdoutPath = "/dev/full";
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
        EXPECT_TRUE(Contains(r.err, "standard output")) << r.err;
    }
}

TEST_F(PelqpgTest, ClosedPipeOnStdoutFailsInsteadOfDying) {
    SetOrFail("derive test pass");
    std::string list;
    for (int i = 0; i < 20000; ++i) list += "UserID" + std::to_string(i) + "\n";
    RunOptions options = Input(list);
    // Writing to a pipe with no reader raises SIGPIPE, which by default ends the process without a
    // message. Expecting status 1 and a text on standard error means the write must fail with an
    // error that pelqpg handles. The long list makes batch write many times, and derive covers a
    // single short write.
    options.stdoutClosedPipe = true;
    for (const Strings& args : {Strings{"batch", "--ini", Ini(), "-"}, Strings{"derive", "--ini", Ini(), "a"}}) {
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
        EXPECT_TRUE(Contains(r.err, "standard output")) << r.err;
    }
}

// ---- batch

std::string GeneratedList(int lines) {
    // Every kind of line: line-end mixes, blanks to trim, empty lines,
    // over-long lines, double-byte characters, duplicates.
    static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\n"};
    std::string list;
    // The nine kinds and the four line ends have no common factor, so 36 lines pair each kind with
    // each entry of kEnds, and the 40 lines of the format tests cover all pairs. A lone "\r" is
    // followed by a line ending in "\r\n", so even before an empty line it can't merge with a bare
    // "\n".
    for (int i = 0; i < lines; ++i) {
        switch (i % 9) {
            case 0: list += "UserID" + std::to_string(i); break;
            case 1: list += "  \tpadded" + std::to_string(i) + " \t"; break;
            case 2: break;
            case 3: list += "a-line-much-longer-than-thirty-bytes-" + std::to_string(i); break;
            case 4: list += "\x83\x65\x83\x58\x83\x67" + std::to_string(i); break;
            case 5: list += "\"quoted\",field" + std::to_string(i); break;
            case 6: list += "UserID" + std::to_string(i - 6); break;
            // 29 single bytes and one double-byte character make 31 bytes, so a cut at 30 bytes
            // splits that character.
            case 7: list += std::string(29, 'z') + "\x82\xA0"; break;
            // The product stays within int for i up to 271181, well above the 100000 lines of the
            // longest list here.
            default: list += std::to_string(i * 7919); break;
        }
        list += kEnds[i % 4];
    }
    return list;
}

class BatchTest : public PelqpgTest {
protected:
    // Each batch test starts from these settings. Expected repeats the length 12, and quote=1 is
    // why tests without --quote expect an empty quote string.
    void SetUp() override { SetOrFail(kPass, {"len=12", "quote=1"}); }

    // Runs the library's own steps in one go: read the list, derive the rows, build the text. The
    // tests thus check that pelqpg, with its options, streams and jobs, adds nothing to them and
    // loses nothing. The list must be CP932 bytes, and the length and character set must match
    // SetUp.
    static Bytes Expected(const std::string& list, std::string_view quote, char separator) {
        return BuildExportText(DeriveRows(ReadIdList(list), kPass, 12, kOriginal), quote, separator);
    }

    static constexpr const char* kPass = "batch test pass";
};

struct BatchCase {
    const char* name;
    Strings options;
    // Relative to the test's folder, and may contain a folder of its own.
    std::string outName;  // empty: standard output
    // The text expected around each field, not the word given to --quote.
    const char* quote;
    char separator;
};

std::ostream& operator<<(std::ostream& os, const BatchCase& c) { return os << c.name; }

class BatchFormatTest : public BatchTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchFormatTest, WritesTheExportFormat) {
    const BatchCase& c = GetParam();
    const std::string list = GeneratedList(40);
    WriteBytes(dir_ / "ids.txt", list);
    Strings args{"batch", "--ini", Ini()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (!c.outName.empty()) {
        // Needed for the case whose output lies in a folder x.tab. For plain names the folder
        // exists already and the call does nothing.
        std::filesystem::create_directories((dir_ / c.outName).parent_path());
        // -o comes after the options of the case, so --comma followed by a .tab name shows that an
        // explicit separator wins over the file name whatever the order.
        args.insert(args.end(), {"-o", (dir_ / c.outName).string()});
    }
    args.push_back((dir_ / "ids.txt").string());
    const RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Bytes expected = Expected(list, c.quote, c.separator);
    if (c.outName.empty()) {
        EXPECT_EQ(r.out, expected);
    } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadBytes(dir_ / c.outName), expected);
        // An export lists passwords, so a newly created one is open to its owner only. An existing
        // file keeps its mode, which a later test checks.
        EXPECT_EQ(ModeOf(dir_ / c.outName), 0600u);
    }
}

// The separator follows the extension of the file name: .tab in upper or lower case gives a tab,
// while .tabx, no extension or a folder named x.tab gives a comma. In CP932 the second byte of 表
// is 0x5C, the backslash, so that name would trip a bytewise search for path separators. Of two
// separator options the last one counts.
INSTANTIATE_TEST_SUITE_P(
    QuotesAndSeparators, BatchFormatTest,
    ::testing::Values(BatchCase{"StdoutDefaults", {}, "", "", ','},
                      BatchCase{"StdoutDoubleQuote", {"--quote", "double"}, "", "\"", ','},
                      BatchCase{"StdoutSingleQuoteTab", {"--quote=single", "--tab"}, "", "'", '\t'},
                      BatchCase{"StdoutNoQuote", {"--quote", "none"}, "", "", ','},
                      BatchCase{"OutTab", {}, "out.tab", "", '\t'},
                      BatchCase{"OutUpperTab", {"--quote", "double"}, "out.TAB", "\"", '\t'},
                      BatchCase{"OutMixedTab", {}, "out.Tab", "", '\t'},
                      BatchCase{"OutCsv", {}, "out.csv", "", ','},
                      BatchCase{"OutTabx", {}, "out.tabx", "", ','},
                      BatchCase{"OutNoExtension", {}, "out", "", ','},
                      BatchCase{"OutInFolderNamedTab", {}, "x.tab/out", "", ','},
                      BatchCase{"OutJapaneseName", {}, "表.tab", "", '\t'},
                      BatchCase{"CommaOverridesTab", {"--comma"}, "out.tab", "", ','},
                      BatchCase{"TabOverridesCsv", {"--tab"}, "out.csv", "", '\t'},
                      BatchCase{"LastSeparatorWins", {"--tab", "--comma"}, "", "", ','},
                      BatchCase{"OneJob", {"--jobs", "1"}, "out.csv", "", ','}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Standard output as the export, named or as '-': `-o /dev/stdout >> log`
// appends to the log instead of replacing it.
TEST_F(BatchTest, StandardOutputAsTheOutputIsWrittenAsItStands) {
    const std::string list = "UserID1\r\nUserID2\r\n";
    WriteBytes(dir_ / "ids.txt", list);
    for (const std::string out : {"/dev/stdout", "-", "/proc/self/fd/1"}) {
        SCOPED_TRACE(out);
        const auto log = dir_ / "log.txt";
        // Written afresh for each name, so every round starts from the same single line and
        // leftovers of the round before can't hide a failure.
        WriteBytes(log, "log line\n");
        RunOptions options;
        options.stdoutPath = log.string();
        options.stdoutAppends = true;
        const RunResult r = RunPelqpg({"batch", "--ini", Ini(), "-o", out, (dir_ / "ids.txt").string()}, options);
        ASSERT_EQ(r.status, 0) << r.err;
        // The old line must still be there with the export after it. Replacing the target by a new
        // file, as is done for ordinary outputs, would lose the line.
        EXPECT_EQ(ReadBytes(log), "log line\n" + Expected(list, "", ','));
    }
}

// Overrides the quote=1 of SetUp in the file and gives no --quote. The empty line still becomes a
// row, with both of its fields empty but quoted.
TEST_F(BatchTest, QuoteDefaultsToTheSettings) {
    ASSERT_EQ(Run({"settings", "--ini", Ini(), "--set", "quote=3"}).status, 0);
    const RunResult r = Run({"batch", "--ini", Ini(), "-"}, Input("UserID1\r\n\r\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "'UserID1','" + DerivePassword(kPass, "UserID1", 12, kOriginal) + "'\r\n'',''\r\n");
}

TEST_F(BatchTest, ReadsStandardInputUpToTheFirstNul) {
    // The count of 8 is needed because a string built from the bare literal would end at the NUL
    // after B.
    const std::string list = std::string("A\r\nB\0C\r\n", 8);
    const RunResult r = Run({"batch", "--ini", Ini(), "-"}, Input(list));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Expected("A\r\nB", "", ','));
}

TEST_F(BatchTest, EmptyListGivesEmptyOutput) {
    const auto out = dir_ / "out.csv";
    const RunResult r = Run({"batch", "--ini", Ini(), "-o", out.string(), "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    // No rows means no bytes at all, not even a line end.
    EXPECT_EQ(ReadBytes(out), "");
}

// Blocks may finish in any order when several jobs work on them, but they must be written in list
// order. The output for one job and for several is compared with the same text, built once.
TEST_F(BatchTest, JobCountsGiveIdenticalOutput) {
    // Long enough for many blocks in flight at once.
    const std::string list = GeneratedList(100000);
    WriteBytes(dir_ / "ids.txt", list);
    const Bytes expected = Expected(list, "\"", '\t');
    for (const char* jobs : {"1", "2", "4"}) {
        const auto out = dir_ / (std::string("out") + jobs + ".tab");
        const RunResult r =
            Run({"batch", "--ini", Ini(), "--jobs", jobs, "--quote", "double", "-o", out.string(), (dir_ / "ids.txt").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // Compared with == inside EXPECT_TRUE so that a failure prints one line instead of two
        // exports of 100000 rows.
        EXPECT_TRUE(ReadBytes(out) == expected) << "--jobs " << jobs << " differs";
    }
    // Repeats the run with both ends on streams. --tab is needed here because there is no .tab
    // name to choose the separator.
    const RunResult piped = Run({"batch", "--ini", Ini(), "--jobs", "4", "--quote", "double", "--tab", "-"},
                                Input(list));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == expected) << "standard input and output differ";
}

TEST_F(BatchTest, OutputIntoMissingFolderFailsAndLeavesNothing) {
    WriteBytes(dir_ / "ids.txt", "UserID1\r\n");
    // Taken after the list is written. Equal names afterwards show that neither the missing folder
    // nor a temporary file was left behind.
    const auto before = dir_.Names();
    const RunResult r = Run({"batch", "--ini", Ini(), "-o", (dir_ / "missing" / "out.csv").string(),
                             (dir_ / "ids.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("pelqpg: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, "out.csv")) << r.err;
    EXPECT_EQ(dir_.Names(), before);
}

TEST_F(BatchTest, FailureLeavesTheOldOutputUntouched) {
    const auto out = dir_ / "out.csv";
    WriteBytes(out, "old export\r\n");
    ::chmod(out.c_str(), 0644);
    // Stands for both failures below: after them the folder must hold the same names, so no
    // temporary file may remain.
    const auto before = dir_.Names();

    // The ID file cannot be read.
    RunResult r = Run({"batch", "--ini", Ini(), "-o", out.string(), (dir_ / "no-such-list.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "no-such-list.txt")) << r.err;

    // The derivation fails part way: an edited file leaves no characters.
    const std::string ini = ReadBytes(Ini());
    WriteBytes(Ini(), NoCharactersIni(kPass));
    // The two empty lines need no characters, so they can be derived. The failure comes only at
    // UserID1, when part of the result already exists.
    r = Run({"batch", "--ini", Ini(), "-o", out.string(), "-"}, Input("\r\n\r\nUserID1\r\n"));
    EXPECT_EQ(r.status, 1);

    EXPECT_EQ(ReadBytes(out), "old export\r\n");
    EXPECT_EQ(dir_.Names(), before);

    // And a success replaces it, keeping its mode.
    WriteBytes(Ini(), ini);
    r = Run({"batch", "--ini", Ini(), "-o", out.string(), "-"}, Input("UserID1\r\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(out), Expected("UserID1", "", ','));
    // 0644 differs from the 0600 of a new export, so this value can only come from the file that
    // was replaced.
    EXPECT_EQ(ModeOf(out), 0644u);
}

// The whole list has to be read before the output takes its place. Truncating the output on
// opening would empty the input as well.
TEST_F(BatchTest, OutputMayReplaceItsOwnInput) {
    const auto file = dir_ / "list.csv";
    WriteBytes(file, "UserID1\r\nUserID2\r\n");
    const RunResult r = Run({"batch", "--ini", Ini(), "-o", file.string(), file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(file), Expected("UserID1\r\nUserID2\r\n", "", ','));
}

// ---- batch --encoding

const std::string kBom = "\xEF\xBB\xBF";

// A UTF-8 list of every kind of line: double-byte and half-width characters,
// blanks to trim (the full-width space stays), lines the 30-byte cut ends
// inside a double-byte character, empty lines, line-end mixes.
std::string Utf8List(int lines) {
    static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\n"};
    // The byte-order mark at the very start is dropped by --encoding utf-8 and isn't part of the
    // first ID.
    std::string list = kBom;
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 7) {
            case 0: list += "テスト" + n; break;
            case 1: list += " \t利用者" + n + "\u3000\t"; break;
            case 2: break;
            // In CP932 this is 29 bytes plus two for あ. The 30-byte cut keeps only the first of
            // those two, although in UTF-8 the line is longer still, so the limit has to be
            // applied after the conversion.
            case 3: list += std::string(29, 'u') + "あ" + n; break;
            case 4: list += "ｶﾀｶﾅ" + n; break;
            case 5: list += "UserID" + n; break;
            default: list += "\"ＩＤ\",〜" + n; break;
        }
        list += kEnds[i % 4];
    }
    return list;
}

TEST_F(BatchTest, Utf8ListGivesThePasswordsOfItsCp932Form) {
    const std::string utf8 = Utf8List(700);
    // Skips the three bytes of the mark because U+FEFF has no CP932 form and the conversion would
    // fail.
    const std::optional<Bytes> cp932 = Utf8ToCp932(std::string_view(utf8).substr(kBom.size()));
    ASSERT_TRUE(cp932);
    WriteBytes(dir_ / "ids-utf8.txt", utf8);
    WriteBytes(dir_ / "ids.txt", *cp932);

    const auto cpOut = dir_ / "cp932.csv";
    RunResult r = Run({"batch", "--ini", Ini(), "-o", cpOut.string(), (dir_ / "ids.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The reference is the CP932 export turned into UTF-8. The lossy conversion is needed because
    // a cut ID can end in half a character, which a strict one would refuse.
    const std::string expected = Cp932ToUtf8Lossy(ReadBytes(cpOut));

    const auto utfOut = dir_ / "utf8.csv";
    r = Run({"batch", "--ini", Ini(), "--encoding", "utf-8", "-o", utfOut.string(), (dir_ / "ids-utf8.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadBytes(utfOut) == expected) << "the UTF-8 export differs from that of the CP932 list";

    // Three jobs on streams must give the same text, so conversion and line cutting may not depend
    // on where the blocks divide.
    r = Run({"batch", "--ini", Ini(), "--encoding=utf-8", "--jobs", "3", "-"}, Input(utf8));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "standard input and output differ";

    // The output is UTF-8 text: the first ID as it was, its password that of
    // its CP932 bytes; an ID cut inside a character ends in U+30FB.
    EXPECT_TRUE(expected.starts_with("テスト0," + DerivePassword(kPass, "\x83\x65\x83\x58\x83\x67" "0", 12, kOriginal) +
                                     "\r\n利用者1\u3000,"))
        << expected.substr(0, 80);
    // The ID is shown with U+30FB in place of the half character, but its password comes from the
    // 30 bytes that were kept, 29 times u and 0x82. Deriving from the displayed text would give a
    // different password.
    EXPECT_TRUE(Contains(expected, std::string(29, 'u') + "\u30FB," +
                                       DerivePassword(kPass, std::string(29, 'u') + "\x82", 12, kOriginal) + "\r\n"));
}

TEST_F(BatchTest, Cp932IsTheDefaultAndTakesTheBytesAsTheyStand) {
    // Not UTF-8, and a UTF-8 byte-order mark that stays part of the first ID.
    const std::string list = kBom + GeneratedList(40) + "\xFF\xFE\r\n";
    WriteBytes(dir_ / "ids.txt", list);
    const RunResult plain = Run({"batch", "--ini", Ini(), (dir_ / "ids.txt").string()});
    const RunResult named = Run({"batch", "--ini", Ini(), "--encoding", "cp932", (dir_ / "ids.txt").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(plain.out, Expected(list, "", ','));
    // Naming the default must change nothing.
    EXPECT_EQ(named.out, plain.out);
    // The three bytes of the mark are ordinary ID bytes in this mode, so they appear in the export
    // and take part in the derivation.
    EXPECT_TRUE(plain.out.starts_with(kBom + "UserID0,"));
}

struct Utf8FailureCase {
    const char* name;
    std::string list;
    // Starts with the line number counted from 1, so a wrong count fails the case along with a
    // wrong text.
    std::string lineAndMessage;  // after "<list> の "
};

std::ostream& operator<<(std::ostream& os, const Utf8FailureCase& c) { return os << c.name; }

class Utf8FailureTest : public BatchTest, public ::testing::WithParamInterface<Utf8FailureCase> {};

// Runs each list twice, once into an existing file and once to standard output. The message names
// the source of the list, the file or standard input, then the line.
TEST_P(Utf8FailureTest, NamesTheLineAndWritesNothing) {
    const Utf8FailureCase& c = GetParam();
    WriteBytes(dir_ / "ids.txt", c.list);
    const auto out = dir_ / "out.csv";
    WriteBytes(out, "old export\r\n");
    const auto before = dir_.Names();
    RunResult r = Run({"batch", "--ini", Ini(), "--encoding", "utf-8", "-o", out.string(), (dir_ / "ids.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "ids.txt の " + c.lineAndMessage)) << r.err;
    EXPECT_EQ(ReadBytes(out), "old export\r\n");
    EXPECT_EQ(dir_.Names(), before);

    // On standard output the failure is the same; a list this short is one
    // piece of work, so nothing of it was written before the failure.
    r = Run({"batch", "--ini", Ini(), "--encoding", "utf-8", "-"}, Input(c.list));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "standard input の " + c.lineAndMessage)) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Utf8FailureTest,
    ::testing::Values(
        Utf8FailureCase{"NoCp932Form", "ok\r\nテスト\r\ncaf\xC3\xA9\r\nok\r\n", "3" + std::string(kMsgLineNotCp932) + " (U+00E9)"},
        Utf8FailureCase{"NotUtf8", "a\n\n\x83\x65\x83\x58\n", "3" + std::string(kMsgLineNotUtf8)},
        Utf8FailureCase{"BomInsideTheList", kBom + "a\r\n" + kBom + "b\r\n", "2" + std::string(kMsgLineNotCp932) + " (U+FEFF)"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(BatchTest, Utf8RefusesACharacterSetOfDoubleByteCharacters) {
    // Every byte of the set is an entry: passwords made of the halves of
    // double-byte characters are bytes that UTF-8 cannot carry.
    SetOrFail(kPass, {"r=3", "E3=パスワードab"});
    WriteBytes(dir_ / "ids.txt", "UserID1\r\n");
    const auto out = dir_ / "out.csv";
    // The five katakana give ten entries and "ab" two more, twelve in all. A password drawn from
    // such bytes needn't form whole characters.
    RunResult r = Run({"batch", "--ini", Ini(), "--encoding", "utf-8", "-o", out.string(), (dir_ / "ids.txt").string()});
    EXPECT_EQ(r.status, 1);
    // The message names the way out, and the run below takes it: the same settings and list
    // succeed with the default encoding.
    EXPECT_TRUE(Contains(r.err, "--encoding cp932")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    r = Run({"batch", "--ini", Ini(), "-o", out.string(), (dir_ / "ids.txt").string()});
    EXPECT_EQ(r.status, 0) << r.err;
}

// ---- the pass phrase never shows

// A pass phrase typed where an argument belongs is not repeated by any
// message. (What every command prints in normal use and in its failures is
// checked in tests/faults/secrets_test.cpp.)
TEST_F(PelqpgTest, PassPhraseTypedInAnArgumentIsNeverRepeated) {
    // Has a beginning found nowhere else in the output, so the shorter search for "Zq7Secret" also
    // catches a message that repeats only part of it.
    const std::string secret = "Zq7SecretPhraseXy";
    SetOrFail(secret, {"len=9"});

    // The statuses of these runs are left unchecked, since only what they print matters. Run has
    // stored it, and the loop at the end goes through it all. The secret takes each place a slip
    // could put it: value, key, bare operand, option name, short option, command and help topic.
    Run({"settings", "--ini", Ini(), "--set", "pass=" + secret});
    Run({"settings", "--ini", Ini(), "--set", "pas=" + secret});
    Run({"settings", "--ini", Ini(), "--set", "len=" + secret});
    Run({"settings", "--ini", Ini(), "--set", "C21=" + secret});
    Run({"settings", "--ini", Ini(), "--set", secret + "=1"});
    Run({"settings", "--ini", Ini(), "--set", secret});
    Run({"settings", "--ini", Ini(), "--pass=" + secret});
    Run({"settings", "--ini", Ini(), "-p" + secret});
    Run({"settings", "--ini", Ini(), secret});
    // Here the secret arrives the proper way but the command fails on another check, so the error
    // path has to leave it out too.
    Run({"settings", "--ini", Ini(), "--pass-stdin", "--set", "r=2", "C21=0", "C23=0"}, Input(secret + "\n"));
    Run({"settings", "--ini", Ini(), "--pass-stdin", "--set", "len=99"}, Input(secret + "\n"));
    Run({"settings", "--ini", Ini(), "--pass-stdin"}, Input(secret + secret + "\n"));
    Run({"derive", "--ini", Ini(), "--bogus", secret});
    Run({"batch", "--ini", Ini(), "--jobs", secret, "-"});
    Run({secret, "derive", "a"});
    Run({"--" + secret, "derive", "a"});
    Run({"derive", "--ini", Ini(), "--" + secret, "a"});
    Run({"help", secret});

    for (const std::string& output : outputs_) {
        EXPECT_FALSE(Contains(output, secret)) << output;
        EXPECT_FALSE(Contains(output, "Zq7Secret")) << output;
    }
    // The file holds the pass phrase in encoded form, so the plain text must not be found in it
    // whichever of the runs wrote it last.
    EXPECT_FALSE(Contains(ReadBytes(Ini()), "Zq7Secret"));
}

}  // namespace
}  // namespace pelq::test
