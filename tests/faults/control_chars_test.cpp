// Names and IDs from outside reach the terminal only as text: a control
// sequence in an ID or a path (a window title, a cleared screen, a bell, a
// line break that fakes a second message) is shown escaped in pelqpg's
// messages, never sent.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../cli/pelqpg_runner.h"
#include "fault_fs.h"
#include "settings/settings_file.h"

namespace pelq::faults {
namespace {

constexpr const char* kSequence = "\x1b]0;owned\x07\x1b[2J";
constexpr const char* kShown = "\\x1b]0;owned\\x07\\x1b[2J";

struct Case {
    const char* name;
    // The arguments after "pelqpg", given the test's folder and its settings file.
    std::vector<std::string> (*args)(const std::string& dir, const std::string& ini);
    // What the one line of the message must hold, shown.
    std::string (*shown)(const std::string& dir);
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"IdThatCp932CannotHold",
     [](const std::string&, const std::string& ini) {
         return std::vector<std::string>{"derive", "--ini", ini, std::string(kSequence) + "\xc3\xa9"};
     },
     [](const std::string&) { return "the ID '" + std::string(kShown) + "\xc3\xa9' holds"; }},
    {"MissingIdFile",
     [](const std::string& dir, const std::string& ini) {
         return std::vector<std::string>{"batch", "--ini", ini, dir + "/" + kSequence + ".txt"};
     },
     [](const std::string& dir) { return "cannot read " + dir + "/" + kShown + ".txt"; }},
    {"ExportIntoMissingFolder",
     [](const std::string& dir, const std::string& ini) {
         return std::vector<std::string>{"batch", "--ini", ini, "-o", dir + "/a\nb/" + kSequence, "-"};
     },
     [](const std::string& dir) { return "cannot write " + dir + "/a\\x0ab/" + kShown; }},
    {"SettingsInMissingFolder",
     [](const std::string& dir, const std::string&) {
         return std::vector<std::string>{"settings",     "--ini", dir + "/" + kSequence + "/pass.ini",
                                         "--pass-stdin", "--set", "len=9"};
     },
     [](const std::string& dir) { return "cannot write " + dir + "/" + kShown + "/pass.ini"; }},
};

class ControlCharacters : public ::testing::TestWithParam<Case> {};

TEST_P(ControlCharacters, AreShownEscapedInTheMessage) {
    TempDir dir;
    PassSettings s;
    s.pass = "common key";
    const fs::path ini = dir / "pass.ini";
    WriteSettingsFile(ini, s);
    const test::RunResult r =
        test::RunPelqpg(GetParam().args(dir.path().string(), ini.string()), test::Input("UserID1\n"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    // One line, "pelqpg: " and text, its line break the only control character.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.rfind("pelqpg: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    for (const char c : r.err.substr(0, r.err.size() - 1)) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            << "a raw control character in " << r.err;
    }
    EXPECT_NE(r.err.find(GetParam().shown(dir.path().string())), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Messages, ControlCharacters, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pelq::faults
