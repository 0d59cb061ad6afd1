/*
 * Checks the byte tables of derive/kigou.h and the character sets that BuildCharSet makes of them.
 * The tables are compared with strings spelled out here, and the same strings then serve as
 * expected values for the sets. Original, Select and Order each fill a CharSetChoice for one mode.
 * A table of named cases runs through two parameterized tests, one building each set alone and one
 * building it after every other case. The last test sets the fields of the other modes to varying
 * values and expects no change.
 */
#include "derive/kigou.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pelq {
namespace {

// Copies the whole array, so a surplus byte or a terminating NUL in a table would make the
// comparison fail.
template <std::size_t N>
std::string AsText(const std::array<unsigned char, N>& table) {
    return std::string(table.begin(), table.end());
}

template <std::size_t N>
bool Holds(const std::array<unsigned char, N>& table, char c) {
    return std::find(table.begin(), table.end(), static_cast<unsigned char>(c)) != table.end();
}

const std::string kLower = "abcdefghijklmnopqrstuvwxy";
const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXY";
const std::string kDigits = "0123456789";
// In ascending byte order, which the is_sorted check below also asks of T_kigou.
const std::string kSymbols = "!#$%&()*+-./:;<=>?@[\\]^_`{|}~";
const std::string kOriginal = "2345678acefghkrsuwxyz";

TEST(KigouTables, HoldExactlyTheirBytesInOrder) {
    EXPECT_EQ(AsText(T_alpha_l), kUpper);
    EXPECT_EQ(AsText(T_alpha_s), kLower);
    EXPECT_EQ(AsText(T_num), kDigits);
    EXPECT_EQ(AsText(T_kigou), kSymbols);
    EXPECT_EQ(AsText(T_original), kOriginal);
    EXPECT_EQ(AsText(T_1_kigou), "!#$@");
}

TEST(KigouTables, LettersStopAtYButOriginalHasZ) {
    EXPECT_EQ(T_alpha_l.size(), 25u);
    EXPECT_EQ(T_alpha_s.size(), 25u);
    EXPECT_FALSE(Holds(T_alpha_l, 'Z'));
    EXPECT_FALSE(Holds(T_alpha_s, 'z'));
    EXPECT_TRUE(Holds(T_original, 'z'));
}

TEST(KigouTables, SymbolsAreEveryPrintableExceptQuotesAndComma) {
    EXPECT_EQ(T_kigou.size(), 29u);
    EXPECT_FALSE(Holds(T_kigou, '"'));
    EXPECT_FALSE(Holds(T_kigou, '\''));
    EXPECT_FALSE(Holds(T_kigou, ','));
    for (char c : {'\\', '`', '@', '|'}) EXPECT_TRUE(Holds(T_kigou, c)) << c;
    EXPECT_TRUE(std::is_sorted(T_kigou.begin(), T_kigou.end()));
    // Together with letters (incl. Z, z), digits and the three left out: all of 0x21..0x7E.
    std::string all = kSymbols + kUpper + "Z" + kLower + "z" + kDigits + "\"',";
    // The sorted strings are equal only if nothing is missing or doubled: 29 symbols, 26 + 26
    // letters, 10 digits and 3 left out make the 94 codes 0x21..0x7E.
    std::sort(all.begin(), all.end());
    std::string printable;
    for (int c = 0x21; c <= 0x7E; ++c) printable += static_cast<char>(c);
    EXPECT_EQ(all, printable);
}

CharSetChoice Original(bool c1) {
    CharSetChoice c;
    c.r = CharMode::Original;
    c.C1 = c1;
    return c;
}

// The parameters follow the order in which the parts appear in the set, whichever flags are on:
// symbols with upper case gives upper case first.
CharSetChoice Select(bool lower, bool upper, bool digits, bool symbols) {
    CharSetChoice c;
    c.r = CharMode::Select;
    c.C21 = lower;
    c.C22 = upper;
    c.C23 = digits;
    c.C24 = symbols;
    return c;
}

CharSetChoice Order(Bytes e3) {
    CharSetChoice c;
    c.r = CharMode::Order;
    c.E3 = std::move(e3);
    return c;
}

struct CharSetCase {
    const char* name;
    CharSetChoice choice;
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name instead of the
// object's raw bytes.
void PrintTo(const CharSetCase& c, std::ostream* os) { *os << c.name; }

class BuildCharSetTest : public testing::TestWithParam<CharSetCase> {};

TEST_P(BuildCharSetTest, GivesTheLayout) { EXPECT_EQ(BuildCharSet(GetParam().choice), GetParam().expected); }

// From '!' to 'z' for i = 0..89, then the first ten again, so the set is long and has repeats too.
const std::string k100 = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('!' + i % 90);
    return s;
}();

// Must stay below the strings it uses: within one source file, globals are initialized in order of
// definition. The case with a NUL passes its size, 3, since a plain literal would end at the NUL.
const CharSetCase kCharSetCases[] = {
    CharSetCase{"OriginalPlain", Original(false), kOriginal},
    CharSetCase{"OriginalSymbolsInFront", Original(true), "!#$@" + kOriginal},
    CharSetCase{"SelectAll", Select(true, true, true, true), kLower + kUpper + kDigits + kSymbols},
    CharSetCase{"SelectLowerDigits", Select(true, false, true, false), kLower + kDigits},
    CharSetCase{"SelectDigits", Select(false, false, true, false), kDigits},
    CharSetCase{"SelectUpperLower", Select(true, true, false, false), kLower + kUpper},
    CharSetCase{"SelectSymbolsUpper", Select(false, true, false, true), kUpper + kSymbols},
    CharSetCase{"SelectNone", Select(false, false, false, false), ""},
    CharSetCase{"OrderDefault", Order("2345678ACEFGHKRSUWXYZ"), "2345678ACEFGHKRSUWXYZ"},
    CharSetCase{"OrderEmpty", Order(""), ""},
    CharSetCase{"OrderFourEqual", Order("aaaa"), "aaaa"},
    CharSetCase{"OrderDoubleByteIsTwoEntries", Order("x\x95\x5Cy"), "x\x95\x5Cy"},
    CharSetCase{"OrderLoneLeadAndNul", Order(Bytes("\x82\0A", 3)), Bytes("\x82\0A", 3)},
    CharSetCase{"OrderLongerThan64", Order(k100), k100},
    CharSetCase{"UnknownModeIsEmpty",
                [] {
                    CharSetChoice c;
                    c.r = static_cast<CharMode>(0);
                    return c;
                }(),
                ""},
};

// Nothing of a set built before carries over into the next one, whatever
// was built before.
TEST_P(BuildCharSetTest, StartsFromEmptyEveryTime) {
    // The case itself is among those built before, so building the same set twice in a row is
    // covered.
    for (const CharSetCase& before : kCharSetCases) {
        const Bytes previous = BuildCharSet(before.choice);
        EXPECT_EQ(BuildCharSet(GetParam().choice), GetParam().expected) << "after " << before.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BuildCharSetTest, testing::ValuesIn(kCharSetCases),
                         [](const testing::TestParamInfo<CharSetCase>& tp) {
                             // Becomes part of the test name, so case names must be unique and
                             // free of blanks and punctuation.
                             return std::string(tp.param.name);
                         });

TEST(BuildCharSet, SizesOfTheDocumentedChoices) {
    // Sums of the table sizes: 21, 4 + 21, 25 + 25 + 10 + 29, 25 + 10, and 10.
    EXPECT_EQ(BuildCharSet(Original(false)).size(), 21u);
    EXPECT_EQ(BuildCharSet(Original(true)).size(), 25u);
    EXPECT_EQ(BuildCharSet(Select(true, true, true, true)).size(), 89u);
    EXPECT_EQ(BuildCharSet(Select(true, false, true, false)).size(), 35u);
    EXPECT_EQ(BuildCharSet(Select(false, false, true, false)).size(), 10u);
}

TEST(BuildCharSet, InputsOfOtherModesAreIgnored) {
    const Bytes original = BuildCharSet(Original(true));
    const Bytes select = BuildCharSet(Select(false, true, false, true));
    const Bytes order = BuildCharSet(Order("wxyz"));
    // Every combination of the flags and two E3 texts.
    for (int bits = 0; bits < 32; ++bits) {
        // Bits 0 to 4 drive one flag each; bits = 5 sets C1 and C22. Each copy below then
        // overwrites just its own mode's fields, and the rest stay as noise.
        for (const char* e3 : {"", "QQQQ\x82\xA0"}) {
            CharSetChoice c;
            c.C1 = bits & 1;
            c.C21 = bits & 2;
            c.C22 = bits & 4;
            c.C23 = bits & 8;
            c.C24 = bits & 16;
            c.E3 = e3;

            CharSetChoice o = c;
            o.r = CharMode::Original;
            o.C1 = true;
            EXPECT_EQ(BuildCharSet(o), original) << bits;

            CharSetChoice s = c;
            s.r = CharMode::Select;
            s.C21 = false, s.C22 = true, s.C23 = false, s.C24 = true;
            EXPECT_EQ(BuildCharSet(s), select) << bits;

            CharSetChoice r = c;
            r.r = CharMode::Order;
            r.E3 = "wxyz";
            EXPECT_EQ(BuildCharSet(r), order) << bits;
        }
    }
}

}  // namespace
}  // namespace pelq
