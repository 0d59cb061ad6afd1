// Saves of one pass.ini at the same time: each reads, changes and writes the
// file under one lock, so that no change is lost while both report success.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fault_fs.h"
#include "settings/settings_file.h"

namespace pelq::faults {
namespace {

struct Race {
    const char* name;
    std::vector<std::string> first, second;  // pelqpg settings arguments after --ini FILE
    std::string firstInput, secondInput;     // their standard input
    // Judges the settings read back after both children have exited with 0; false means that at
    // least one of the two changes is missing.
    std::function<bool(const PassSettings&)> bothApplied;
};

const Race kRaces[] = {
    {"LengthAndQuote",
     {"--set", "len=20"},
     {"--set", "quote=3"},
     "",
     "",
     [](const PassSettings& s) { return s.len == 20 && s.quote == QuoteMode::SingleQuote; }},
    {"NewPassPhraseAndLength",
     {"--pass-stdin"},
     {"--set", "len=12"},
     "new common key\n",
     "",
     [](const PassSettings& s) { return s.pass == "new common key" && s.len == 12; }},
};

// Has gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const Race& r, std::ostream* os) { *os << r.name; }

class ConcurrentSave : public ::testing::TestWithParam<Race> {};

TEST_P(ConcurrentSave, NoChangeIsLost) {
    const Race& race = GetParam();
    TempDir dir;
    const fs::path ini = dir / "pass.ini";
    int lost = 0;
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        PassSettings old;
        old.pass = "old common key";
        // Resets the file each round, or the values saved in the round before would hide a lost
        // change.
        WriteSettingsFile(ini, old);
        auto args = [&](const std::vector<std::string>& rest) {
            std::vector<std::string> a{"settings", "--ini", ini.string()};
            a.insert(a.end(), rest.begin(), rest.end());
            return a;
        };
        // Both children run before either is fed or waited for, so their saves can overlap.
        Child a(args(race.first)), b(args(race.second));
        a.Feed(race.firstInput);
        b.Feed(race.secondInput);
        // Ends the input: a child reading to the end of its standard input would otherwise block,
        // and Wait() with it.
        a.CloseStdin();
        b.CloseStdin();
        ASSERT_EQ(a.Wait(), 0);
        ASSERT_EQ(b.Wait(), 0);
        // Counted rather than asserted, so all rounds run and the last check reports a total, such
        // as 3 of 40.
        if (!race.bothApplied(ReadSettingsFile(ini))) ++lost;
        // Neither save may leave another file behind in the folder.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"pass.ini"});
    }
    EXPECT_EQ(lost, 0) << "of " << kRounds << " rounds";
}

INSTANTIATE_TEST_SUITE_P(Races, ConcurrentSave, ::testing::ValuesIn(kRaces),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pelq::faults
