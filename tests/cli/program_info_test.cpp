// What both programs tell about themselves without opening anything:
// --version, Pelq_PG's --help, and where the settings file is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tests/cli/pelqpg_runner.h"

namespace pelq::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// An empty part is found in every text, so a case that expects an empty text would prove nothing.
bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// ---- --version ----

struct VersionCase {
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    std::string program;
    // Compared with the first word of the output, letter for letter, so "Pelq_PG" and "pelq_pg"
    // differ.
    const char* shownName;
};

// GoogleTest finds this by argument lookup; without it a failure would show the struct as raw
// bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

// The child has no DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM: a program
// that opened a window would fail.
TEST_P(VersionTest, PrintsNameAndVersionAndSucceeds) {
    const RunResult r = RunProgram(GetParam().program, {"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so an extra line, a missing newline or a prefix before the
    // number fails.
    EXPECT_EQ(r.out, std::string(GetParam().shownName) + " " + std::string(kVersion) + "\n");
    EXPECT_EQ(r.err, "");
}

std::vector<VersionCase> Programs() {
    std::vector<VersionCase> programs{{"pelqpg", PELQPG_PATH, "pelqpg"}};
#ifdef PELQ_PG_PATH
    // The desktop program joins the list only in a build that defines its path; otherwise the
    // suite runs with pelqpg alone.
    programs.push_back({"Pelq_PG", PELQ_PG_PATH, "Pelq_PG"});
#endif
    return programs;
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionTest, ::testing::ValuesIn(Programs()),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(Version, IsTheProjectsDottedNumber) {
    // Must come first: on an empty view the search below also returns npos and would pass.
    ASSERT_FALSE(kVersion.empty());
    EXPECT_EQ(kVersion.find_first_not_of("0123456789."), std::string_view::npos) << kVersion;
}

#ifdef PELQ_PG_PATH
// ---- Pelq_PG's own options, read before any window ----

TEST(DesktopProgram, HelpListsItsOptionsWithoutADisplay) {
    const RunResult r = RunProgram(PELQ_PG_PATH, {"--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Looking for pieces leaves the wording and layout of the help free to change.
    for (const char* option : {"Usage: Pelq_PG", "--ini FILE", "--version", "--help"}) {
        EXPECT_TRUE(Contains(r.out, option)) << option << "\n" << r.out;
    }
}

TEST(DesktopProgram, IniWithoutAValueIsAWrongCommandLine) {
    // Both spellings of a missing value: nothing after the option, and nothing after the equals
    // sign.
    for (const Strings& args : {Strings{"--ini"}, Strings{"--ini="}}) {
        const RunResult r = RunProgram(PELQ_PG_PATH, args);
        // Status 2 stands for a wrong command line; the settings tests expect 1 when a well-formed
        // command fails.
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_TRUE(Contains(r.err, "'--ini' needs a value")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Without a display: every argument is judged before Qt would need one.
TEST(DesktopProgram, AnArgumentNeitherItNorQtKnowsIsAWrongCommandLine) {
    struct Case {
        Strings args;
        const char* said;
    };
    // The accepted arguments before a bad one matter: "key.ini" is taken as the value of --ini,
    // though "ids.txt" alone is refused, and "-style=fusion" passes as Qt's, so the message must
    // name the argument after them. The last two are Qt options that end the line without their
    // value.
    for (const Case& c :
         {Case{{"--bogus"}, "unknown argument '--bogus'"}, Case{{"ids.txt"}, "unknown argument 'ids.txt'"},
          Case{{"--ini", "key.ini", "-bogus"}, "unknown argument '-bogus'"},
          Case{{"-style=fusion", "--nonsense"}, "unknown argument '--nonsense'"},
          Case{{"-platform"}, "option '-platform' needs a value"},
          Case{{"--style"}, "option '--style' needs a value"}}) {
        const RunResult r = RunProgram(PELQ_PG_PATH, c.args);
        EXPECT_EQ(r.status, 2) << c.args.back() << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
        EXPECT_TRUE(Contains(r.err, "try 'Pelq_PG --help'")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}
#endif

// ---- settings --path ----

class SettingsPathTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so an empty Names() at the end shows that
    // this test's commands left nothing here.
    TempDir dir_;
};

TEST_F(SettingsPathTest, DefaultIsBesideThisPortableBuild) {
    const RunResult r = RunPelqpg({"settings", "--path"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Built from the program's own path: /x/bin/pelqpg would give /x/bin/pass.ini, whatever the
    // current directory is.
    EXPECT_EQ(r.out, (fs::path(PELQPG_PATH).parent_path() / "pass.ini").string() + "\n");
}

TEST_F(SettingsPathTest, IniIsShownAbsoluteAndNotCreated) {
    // Relative to the test's current directory, so the program must resolve it from that same
    // directory to match below.
    const fs::path relative = fs::relative(dir_ / "org" / "key.ini");
    ASSERT_TRUE(relative.is_relative());
    const RunResult r = RunPelqpg({"settings", "--ini", relative.string(), "--path"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.out.ends_with("/key.ini\n")) << r.out;
    // Drops the newline that the assertion above has proved to be there.
    const fs::path shown = r.out.substr(0, r.out.size() - 1);
    EXPECT_TRUE(shown.is_absolute()) << shown;
    // The folder "org" does not exist, so plain canonical() would fail; the weak form resolves the
    // part that exists and tidies the rest, which also evens out ".." and symbolic links.
    EXPECT_EQ(fs::weakly_canonical(shown), fs::weakly_canonical(dir_ / "org" / "key.ini"));
    EXPECT_EQ(dir_.Names(), Strings{});
}

TEST_F(SettingsPathTest, AFileThatCannotBeReadIsStillShown) {
    const fs::path ini = dir_.Put("pass.ini", "[PelqPass]\r\npass=abc\r\n");  // undecodable pass value
    // Shows first that this file does stop an ordinary listing; otherwise the success with --path
    // would prove nothing.
    ASSERT_NE(RunPelqpg({"settings", "--ini", ini.string()}).status, 0);
    const RunResult r = RunPelqpg({"settings", "--path", "--ini=" + ini.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ini.string() + "\n");
}

TEST_F(SettingsPathTest, TakesNoChange) {
    const std::string ini = (dir_ / "pass.ini").string();
    for (const Strings& args : {Strings{"settings", "--ini", ini, "--path", "--set", "len=9"},
                                Strings{"settings", "--ini", ini, "--path", "--pass-stdin"},
                                Strings{"settings", "--ini", ini, "--path", "extra"}}) {
        // All three get the phrase on standard input, though only the second asks for it.
        const RunResult r = RunPelqpg(args, Input("a pass phrase\n"));
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_TRUE(Contains(r.err, "--path")) << r.err;
        EXPECT_EQ(dir_.Names(), Strings{});
    }
}

}  // namespace
}  // namespace pelq::test
