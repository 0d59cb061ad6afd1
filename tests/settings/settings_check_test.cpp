/*
 * Checks the rules a settings record must meet before it is used: each case builds a record with
 * With, passes it to FirstFailedCheck and compares the one message returned, or nullopt when the
 * record passes. Cases that break two rules at once fix the order in which the rules are tried.
 * The factory pass phrase has a separate, exact comparison.
 */
#include "settings/settings_check.h"

#include <gtest/gtest.h>

namespace pelq {
namespace {

TEST(FactoryPassPhrase, OnlyTheExactText) {
    EXPECT_TRUE(IsFactoryPassPhrase("Factory"));
    // Case, a blank at either end and a missing letter each make it a different text; nothing is
    // trimmed or folded before comparing.
    for (const char* other : {"factory", "FACTORY", "Factory ", " Factory", "Factor", ""}) {
        EXPECT_FALSE(IsFactoryPassPhrase(other)) << other;
    }
}

struct CheckCase {
    const char* what;
    PassSettings settings;
    std::optional<std::string_view> message;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.what; }

// Builds a record that passes unless an argument breaks a rule. All four C2x flags are cleared
// first and only C23 follows anySelect, so false leaves nothing ticked whatever the defaults are.
PassSettings With(std::string pass, CharMode r = CharMode::Original, bool anySelect = true,
                  std::string e3 = std::string(kDefaultE3)) {
    PassSettings s;
    s.pass = std::move(pass);
    s.r = r;
    s.C21 = s.C22 = s.C23 = s.C24 = false;
    s.C23 = anySelect;
    s.E3 = std::move(e3);
    return s;
}

class FirstFailedCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(FirstFailedCheckTest, ReportsTheFirstFailure) {
    EXPECT_EQ(FirstFailedCheck(GetParam().settings), GetParam().message);
}

// Lengths count bytes, with a minimum of 4: "\x82\xA0" is one character of 2 bytes and fails, two
// such characters pass. The pass phrase is checked first, then the rule of the chosen mode, then
// control characters in E3, so "\t" in Order mode is reported as too short. E3 with a line break
// passes here even if it also holds a tab, since the save refuses it with its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstFailedCheckTest,
    testing::Values(
        CheckCase{"FactoryIsLongEnough", With("Factory"), std::nullopt},
        CheckCase{"EmptyPass", With(""), kMsgPassTooShort},
        CheckCase{"ThreeLetters", With("abc"), kMsgPassTooShort},
        CheckCase{"FourBytes", With("abcd"), std::nullopt},
        CheckCase{"TwoDoubleByteCharacters", With("\x82\xA0\x82\xA2"), std::nullopt},
        CheckCase{"OneDoubleByteCharacterIsTwoBytes", With("\x82\xA0"), kMsgPassTooShort},
        CheckCase{"SelectWithNothingTicked", With("abcd", CharMode::Select, false), kMsgSelectNone},
        CheckCase{"SelectWithOneTicked", With("abcd", CharMode::Select, true), std::nullopt},
        CheckCase{"OriginalWithNothingTicked", With("abcd", CharMode::Original, false), std::nullopt},
        CheckCase{"OrderWithNothingTicked", With("abcd", CharMode::Order, false), std::nullopt},
        CheckCase{"OrderThreeCharacters", With("abcd", CharMode::Order, true, "abc"), kMsgOrderTooShort},
        CheckCase{"OrderEmpty", With("abcd", CharMode::Order, true, ""), kMsgOrderTooShort},
        CheckCase{"OrderFourBlanks", With("abcd", CharMode::Order, true, "    "), std::nullopt},
        CheckCase{"OrderFourEqual", With("abcd", CharMode::Order, true, "aaaa"), std::nullopt},
        CheckCase{"OrderTwoDoubleByte", With("abcd", CharMode::Order, true, "\x82\xA0\x82\xA2"),
                  std::nullopt},
        CheckCase{"ShortE3IgnoredOutsideOrder", With("abcd", CharMode::Select, true, "ab"), std::nullopt},
        CheckCase{"ShortPassBeforeSelect", With("ab", CharMode::Select, false), kMsgPassTooShort},
        CheckCase{"ShortPassBeforeOrder", With("ab", CharMode::Order, true, "a"), kMsgPassTooShort},
        CheckCase{"OrderWithTab", With("abcd", CharMode::Order, true, "ab\tcd"), kMsgOrderHasControl},
        CheckCase{"OrderWithEscape", With("abcd", CharMode::Order, true, "abcd\x1B"), kMsgOrderHasControl},
        CheckCase{"OrderWithDelete",
                  With("abcd", CharMode::Order, true,
                       "\x7F"
                       "abcd"),
                  kMsgOrderHasControl},
        CheckCase{"LineBreakLeftToTheSave", With("abcd", CharMode::Order, true, "ab\tc\nd"), std::nullopt},
        CheckCase{"TabRefusedOutsideOrderToo", With("abcd", CharMode::Original, true, "ab\tcd"),
                  kMsgOrderHasControl},
        CheckCase{"ShortOrderBeforeControl", With("abcd", CharMode::Order, true, "\t"), kMsgOrderTooShort},
        CheckCase{"DoubleByteWithLowTrailIsNoControl",
                  With("abcd", CharMode::Order, true, "\x81\x40\x81\x7E"), std::nullopt}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace pelq
