// pelqpg as a whole: its help, the usage errors of its command line, what
// every command shares (the pass phrase requirement, standard output) and
// that no message repeats a pass phrase typed in an argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "derive/kigou.h"
#include "derive/password.h"
#include "settings/settings_check.h"
#include "tests/cli/pelqpg_fixture.h"

namespace pelq::test {
namespace {

// Every command's file instantiates it with its own rows.
TEST_P(UsageTest, ExitsWithTwoAndAHint) {
    // A copy, because the parameter is const and the path of the settings file is known only once
    // the fixture has made its folder.
    Strings args = GetParam().args;
    for (std::string& a : args) {
        // Only an argument that is exactly "INI" is replaced; a row with "--ini=INI" would keep
        // the literal text.
        if (a == "INI") a = Ini();
    }
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("pelqpg: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, GetParam().message)) << r.err;
    EXPECT_TRUE(Contains(r.err, "--help")) << r.err;
    // The fixture starts with an empty folder and this test sets nothing up, so a file here can
    // only come from the refused command.
    EXPECT_FALSE(std::filesystem::exists(Ini())) << "a usage error wrote the settings file";
}

// ---- help

struct HelpCase {
    const char* name;
    Strings args;
    // The start of the expected standard output; the rest of the help text is not compared.
    const char* usage;
};

// Lets GoogleTest show a failing row by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const HelpCase& c) { return os << c.name; }

// Needs no settings file, hence no PelqpgTest: the rows run pelqpg without --ini.
class HelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, PrintsUsageOnStdoutAndSucceeds) {
    const RunResult r = RunPelqpg(GetParam().args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(GetParam().usage)) << r.out;
    EXPECT_EQ(r.err, "");
}

// The row with "someone" before "-h" shows that help wins even after an ID has been given. The row
// names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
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

// ---- usage errors of the program and of option parsing

INSTANTIATE_TEST_SUITE_P(
    Program, UsageTest,
    ::testing::Values(UsageCase{"NoCommand", {}, "no command"},
                      UsageCase{"UnknownCommand",
                                {"generate"},
                                "unknown command (commands: derive, settings, batch, slips, help)"},
                      UsageCase{"HelpOfUnknownCommand", {"help", "generate"}, "unknown command"},
                      UsageCase{"UnknownOption",
                                {"derive", "--ini", "INI", "--fast", "a"},
                                "unknown option (options of derive: --ini, --help)"},
                      UsageCase{"OptionBeforeCommand",
                                {"--ini", "INI", "derive", "a"},
                                "unknown option (before the command: --help, --version)"},
                      UsageCase{"IniWithoutValue", {"derive", "a", "--ini"}, "'--ini' needs a value"},
                      UsageCase{"FlagWithValue", {"batch", "--tab=1", "x"}, "takes no value"}),
    UsageCaseName);

// ---- factory pass phrase and no pass phrase

TEST_F(PelqpgTest, FactoryPassPhraseWarnsButGoesOn) {
    const std::string firstLine =
        "pelqpg: warning: the pass phrase is still the factory one (\"Factory\").\n";
    const std::string secondLine = "pelqpg: Setting a new one is strongly recommended.\n";

    const RunResult set = Set("Factory");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(Contains(set.err, firstLine)) << set.err;
    EXPECT_TRUE(Contains(set.err, secondLine)) << set.err;
    // Messages end their lines with LF alone, unlike the batch rows below, which end with CRLF.
    EXPECT_FALSE(Contains(set.err, "\r"));

    const RunResult derive = Run({"derive", "--ini", Ini(), "UserID1"});
    EXPECT_EQ(derive.status, 0) << derive.err;
    EXPECT_TRUE(Contains(derive.err, firstLine)) << derive.err;
    // Only the pass phrase was set, so length 8 and a default CharSetChoice must reproduce the
    // password. The warning goes to standard error and leaves this output exact.
    EXPECT_EQ(derive.out, DerivePassword("Factory", "UserID1", 8, BuildCharSet(CharSetChoice{})) + "\n");

    // The "-" makes batch read its IDs from standard input; each result row is the ID, a comma and
    // the password.
    const RunResult batch = Run({"batch", "--ini", Ini(), "-"}, Input("UserID1\n"));
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(Contains(batch.err, firstLine)) << batch.err;
    EXPECT_EQ(batch.out,
              "UserID1," + DerivePassword("Factory", "UserID1", 8, BuildCharSet(CharSetChoice{})) + "\r\n");

    // Changing another key of a factory file warns again, as the dialog's OK does.
    const RunResult len = Run({"settings", "--ini", Ini(), "--set", "len=9"});
    EXPECT_EQ(len.status, 0);
    EXPECT_TRUE(Contains(len.err, firstLine)) << len.err;
}

TEST_F(PelqpgTest, DeriveAndBatchRefuseWithoutPassPhrase) {
    // Written by hand, with a valid key but no pass line, so that the file exists and only the
    // pass phrase is lacking.
    WriteBytes(Ini(), "[PelqPass]\r\nlen=10\r\n");
    const auto out = dir_ / "out.csv";
    // Both commands get the same standard input, though only batch reads its ID from there; derive
    // has it as an argument.
    for (const Strings& args : {Strings{"derive", "--ini", Ini(), "UserID1"},
                                Strings{"batch", "--ini", Ini(), "-o", out.string(), "-"}}) {
        const RunResult r = Run(args, Input("UserID1\n"));
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, "no pass phrase")) << r.err;
        EXPECT_TRUE(Contains(r.err, Ini())) << r.err;
        // The message must offer a command that can be pasted as it is, with this file's path in
        // single quotes.
        EXPECT_TRUE(Contains(r.err, "pelqpg settings --ini '" + Ini() + "' --pass-stdin")) << r.err;
    }
    // Batch has to refuse before it creates its output file, or an empty out.csv would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// ---- write failures on standard output

TEST_F(PelqpgTest, FullDiskOnStdoutFails) {
    SetOrFail("derive test pass");
    for (const Strings& args :
         {Strings{"derive", "--ini", Ini(), "UserID1"}, Strings{"settings", "--ini", Ini()},
          Strings{"batch", "--ini", Ini(), "-"}, Strings{"--help"}}) {
        RunOptions options = Input("UserID1\n");
        // On Linux each write to /dev/full fails with "no space left". Output this short may sit
        // in a buffer until the end, so the commands must also notice a failed flush, even for
        // --help.
        options.stdoutPath = "/dev/full";
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
        EXPECT_TRUE(Contains(r.err, "standard output")) << r.err;
    }
}

// Writing to a pipe without a reader raises SIGPIPE, which kills a process by default. The runner
// would report that as 128 + 13 = 141, so status 1 proves that the program handled the failure and
// lived to print its message.
TEST_F(PelqpgTest, ClosedPipeOnStdoutFailsInsteadOfDying) {
    SetOrFail("derive test pass");
    std::string list;
    // The list is 228,890 bytes long, so batch meets the closed pipe with much output still to
    // come. The derive case below covers the opposite, a single short line.
    for (int i = 0; i < 20000; ++i) list += "UserID" + std::to_string(i) + "\n";
    RunOptions options = Input(list);
    options.stdoutClosedPipe = true;
    for (const Strings& args :
         {Strings{"batch", "--ini", Ini(), "-"}, Strings{"derive", "--ini", Ini(), "a"}}) {
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
        EXPECT_TRUE(Contains(r.err, "standard output")) << r.err;
    }
}

// ---- the pass phrase never shows

// A pass phrase typed where an argument belongs is not repeated by any
// message. (What every command prints in normal use and in its failures is
// checked in tests/faults/secrets_test.cpp.)
TEST_F(PelqpgTest, PassPhraseTypedInAnArgumentIsNeverRepeated) {
    // Has 17 characters, a valid pass phrase by itself. The odd start "Zq7Secret" is unlikely to
    // turn up in output by chance, so a match means a leak.
    const std::string secret = "Zq7SecretPhraseXy";
    SetOrFail(secret, {"len=9"});

    // The results of these runs are dropped on purpose: Run() has stored both output streams in
    // outputs_, which the loop at the end searches. First come values and key names after --set,
    // then misplaced options and arguments.
    Run({"settings", "--ini", Ini(), "--set", "pass=" + secret});
    Run({"settings", "--ini", Ini(), "--set", "pas=" + secret});
    Run({"settings", "--ini", Ini(), "--set", "len=" + secret});
    Run({"settings", "--ini", Ini(), "--set", "C21=" + secret});
    Run({"settings", "--ini", Ini(), "--set", secret + "=1"});
    Run({"settings", "--ini", Ini(), "--set", secret});
    Run({"settings", "--ini", Ini(), "--pass=" + secret});
    Run({"settings", "--ini", Ini(), "-p" + secret});
    Run({"settings", "--ini", Ini(), secret});
    // From here the pass phrase arrives properly on standard input, but something else is wrong:
    // no character group left, then a length above 30.
    Run({"settings", "--ini", Ini(), "--pass-stdin", "--set", "r=2", "C21=0", "C23=0"}, Input(secret + "\n"));
    Run({"settings", "--ini", Ini(), "--pass-stdin", "--set", "len=99"}, Input(secret + "\n"));
    // Doubled, the phrase has 34 characters, one more than the 33 allowed, so the length complaint
    // must not quote it either.
    Run({"settings", "--ini", Ini(), "--pass-stdin"}, Input(secret + secret + "\n"));
    Run({"derive", "--ini", Ini(), "--bogus", secret});
    Run({"batch", "--ini", Ini(), "--jobs", secret, "-"});
    // The phrase now stands where a command or an option name belongs, places where an error
    // message would naturally quote the unknown word.
    Run({secret, "derive", "a"});
    Run({"--" + secret, "derive", "a"});
    Run({"derive", "--ini", Ini(), "--" + secret, "a"});
    Run({"help", secret});

    // outputs_ also holds the output of the successful SetOrFail() call, since that goes through
    // Run() as well.
    for (const std::string& output : outputs_) {
        EXPECT_FALSE(Contains(output, secret)) << output;
        // The shorter prefix also catches a message that cuts the phrase off or shows just its
        // beginning.
        EXPECT_FALSE(Contains(output, "Zq7Secret")) << output;
    }
    // The settings file does hold the pass phrase, but encoded, so its plain text must not be
    // found there after any of these runs.
    EXPECT_FALSE(Contains(ReadBytes(Ini()), "Zq7Secret"));
}

}  // namespace
}  // namespace pelq::test
