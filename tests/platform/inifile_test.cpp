/*
 * Drives IniText through its reading and writing calls, building each object from text held in
 * memory. The reading tests look values up by section and key and check which line wins, how
 * blanks and quotes are stripped, and when an integer or boolean falls back to the caller's
 * default. The writing tests compare the whole of Content() after a change, so a disturbed
 * comment, line end or neighbouring section fails as surely as a wrong value. The quoting tests
 * join the two halves: what WriteString stores must come back from ReadString unchanged.
 */
#include "platform/inifile.h"

#include <climits>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/support/case_name.h"

namespace pelq {
namespace {

using namespace std::string_literals;

// Joins lines with the given line end.
std::string Lines(std::initializer_list<std::string_view> lines, std::string_view eol) {
    // The line end also follows the last line, so text built here never stops in the middle of a
    // line; LastLineWithoutLineEnd covers that form.
    std::string s;
    for (std::string_view l : lines) {
        s += l;
        s += eol;
    }
    return s;
}

// Each line sets up one reading rule. The padded, indented header must still match PelqPass, and
// the later [PELQPASS] repeats that name, so its key "late" must not be found: only the first
// section of a name is read. Likewise "dup" gives its first value, and "eq=a=b" splits at the
// first equals sign. Adding a line can change what the cases below find.
const std::initializer_list<std::string_view> kSample = {
    "; a comment",
    "top=before any section",
    "[Other]",
    "pass=other section",
    "  [  pelqpass  ]  ",
    "Pass = value one  ",
    "len=\t12",
    "quoted=\"  spaced  \"",
    "single='x'",
    "mixed=\"x'",
    "lone=\"",
    ";E3=commented out",
    "no equals sign",
    "dup=first",
    "dup=second",
    "empty=",
    "eq=a=b",
    "",
    "[PELQPASS]",
    "late=in a later section of the same name",
    "[Third]",
};

struct ReadCase {
    const char* section;
    const char* key;
    // nullopt means the key is not found, which differs from an empty string: "empty=" is found
    // and gives "".
    std::optional<std::string> value;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << "[" << c.section << "] " << c.key; }

class IniRead : public testing::TestWithParam<std::tuple<ReadCase, std::string>> {};

TEST_P(IniRead, FindsValue) {
    const auto& [c, eol] = GetParam();
    const IniText ini(Lines(kSample, eol));
    EXPECT_EQ(ini.ReadString(c.section, c.key), c.value);
}

// Quotes come off only as a matching pair around the value: 'x' gives x, while "x' and a lone
// quote stay as written. A commented-out line is found neither as E3 nor as ;E3.
INSTANTIATE_TEST_SUITE_P(
    Sample, IniRead,
    testing::Combine(
        testing::Values(ReadCase{"PelqPass", "pass", "value one"}, ReadCase{"PELQPASS", "PASS", "value one"},
                        ReadCase{"pelqpass", "len", "12"}, ReadCase{"PelqPass", "quoted", "  spaced  "},
                        ReadCase{"PelqPass", "single", "x"}, ReadCase{"PelqPass", "mixed", "\"x'"},
                        ReadCase{"PelqPass", "lone", "\""}, ReadCase{"PelqPass", "E3", std::nullopt},
                        ReadCase{"PelqPass", ";E3", std::nullopt},
                        ReadCase{"PelqPass", "no equals sign", std::nullopt},
                        ReadCase{"PelqPass", "dup", "first"}, ReadCase{"PelqPass", "empty", ""},
                        ReadCase{"PelqPass", "eq", "a=b"}, ReadCase{"PelqPass", "late", std::nullopt},
                        ReadCase{"PelqPass", "top", std::nullopt}, ReadCase{"Other", "pass", "other section"},
                        ReadCase{"Third", "pass", std::nullopt}, ReadCase{"Missing", "pass", std::nullopt}),
        testing::Values("\n", "\r\n")),
    [](const auto& p) {
        const ReadCase& c = std::get<0>(p.param);
        // Each case runs with both line ends, and GoogleTest needs distinct names within a suite,
        // hence the suffix.
        const std::string eol = std::get<1>(p.param) == "\n" ? "LF" : "CRLF";
        return test::CaseNameOf(c.section) + "_" + test::CaseNameOf(c.key) + "_" + eol;
    });

TEST(IniRead, DefaultOnlyForMissingKey) {
    const IniText ini("[S]\r\nempty=\r\n");
    // An empty value counts as present, so the default must not replace it.
    EXPECT_EQ(ini.ReadString("S", "empty", "def"), "");
    EXPECT_EQ(ini.ReadString("S", "missing", "def"), "def");
    EXPECT_EQ(IniText().ReadString("S", "missing", "def"), "def");
}

TEST(IniRead, LastLineWithoutLineEnd) {
    const IniText ini("[S]\r\nk=v");
    EXPECT_EQ(ini.ReadString("S", "k"), "v");
}

TEST(IniRead, DoubleByteNamesMatchExactly) {
    // 0x83 0x5D ends in ']', 0x83 0x41 and 0x83 0x61 differ only in the
    // letter case of their second bytes: all three are distinct names.
    const IniText ini("[\x83\x5D]\r\nk=one\r\n[\x83\x41]\r\nk=two\r\n");
    // Taking the first 0x5D for the closing bracket would cut this name down to its lead byte.
    EXPECT_EQ(ini.ReadString("\x83\x5D", "k"), "one");
    EXPECT_EQ(ini.ReadString("\x83\x41", "k"), "two");
    // Folding letter case byte by byte would turn 0x61 into 0x41 and wrongly find "two".
    EXPECT_EQ(ini.ReadString("\x83\x61", "k"), std::nullopt);
}

struct IntCase {
    const char* text;
    int value;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text) << " -> " << c.value;
}

class IniInteger : public testing::TestWithParam<IntCase> {};

TEST_P(IniInteger, Reads) {
    const IniText ini("[S]\r\nn=" + std::string(GetParam().text) + "\r\n");
    // The default is 8 and no readable case has that value, so an expected 8 below means the text
    // was refused.
    EXPECT_EQ(ini.ReadInteger("S", "n", 8), GetParam().value);
}

// Hexadecimal covers the full 32-bit pattern, so 0xFFFFFFFF reads as -1, while decimal must fit a
// signed int: 2147483648 is refused. Leading zeros don't count towards the width: 0x000000001
// gives 1, but 0x100000000 needs a 33rd bit and gives the default.
INSTANTIATE_TEST_SUITE_P(
    Forms, IniInteger,
    testing::Values(IntCase{"12", 12}, IntCase{"0x0C", 12}, IntCase{"0X0c", 12}, IntCase{"0x1", 1},
                    IntCase{"12abc", 8}, IntCase{"", 8}, IntCase{"abc", 8}, IntCase{"true", 8},
                    IntCase{"1 2", 8}, IntCase{"-5", -5}, IntCase{"+7", 7}, IntCase{"-", 8}, IntCase{"0", 0},
                    IntCase{"00012", 12}, IntCase{" 42 ", 42}, IntCase{"\"9\"", 9}, IntCase{"0x", 8},
                    IntCase{"0xG", 8}, IntCase{"0x-1", 8}, IntCase{"$10", 8}, IntCase{"0x7FFFFFFF", INT_MAX},
                    IntCase{"0xFFFFFFFF", -1}, IntCase{"0x80000000", INT_MIN}, IntCase{"0x000000001", 1},
                    IntCase{"0x100000000", 8}, IntCase{"2147483647", INT_MAX}, IntCase{"2147483648", 8},
                    IntCase{"-2147483648", INT_MIN}, IntCase{"-2147483649", 8},
                    IntCase{"99999999999999999999", 8}),
    [](const auto& p) { return test::CaseNameOf(p.param.text); });

TEST(IniInteger, MissingKeyGivesDefault) { EXPECT_EQ(IniText("[S]\r\n").ReadInteger("S", "n", 8), 8); }

TEST(IniBool, ReadsIntegers) {
    const IniText ini("[S]\r\none=1\r\nzero=0\r\nfive=5\r\nminus=-1\r\nword=true\r\nempty=\r\n");
    // Running with both defaults tells a value that was read from one that fell back: the first
    // four results must ignore def, the last three must follow it.
    for (bool def : {false, true}) {
        SCOPED_TRACE(def);
        EXPECT_TRUE(ini.ReadBool("S", "one", def));
        EXPECT_FALSE(ini.ReadBool("S", "zero", def));
        EXPECT_TRUE(ini.ReadBool("S", "five", def));
        EXPECT_TRUE(ini.ReadBool("S", "minus", def));
        EXPECT_EQ(ini.ReadBool("S", "word", def), def);
        EXPECT_EQ(ini.ReadBool("S", "empty", def), def);
        EXPECT_EQ(ini.ReadBool("S", "missing", def), def);
    }
}

struct WriteCase {
    const char* what;
    std::string before;
    std::string after;  // after WriteString("PelqPass", "len", "12")
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class IniWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyItsLine) {
    IniText ini(GetParam().before);
    ini.WriteString("PelqPass", "len", "12");
    EXPECT_EQ(ini.Content(), GetParam().after);
    EXPECT_EQ(ini.ReadString("PelqPass", "len"), "12");
}

// A replaced line takes the caller's spelling of the key and loses its indentation, but keeps its
// own line end, or the lack of one. An added line ends in CRLF even among LF lines. It goes after
// the section's last key line, ahead of trailing blanks and comments, or straight after the header
// if there are no keys. If the text before it lacks a line end, that is supplied first.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    testing::Values(
        WriteCase{"ReplaceKeepsMixedLineEnds",
                  "; notes\n[Other]\nlen=1\r\n[PelqPass]\npass=x\r\n  LEN = 5  \n; tail\nr=2",
                  "; notes\n[Other]\nlen=1\r\n[PelqPass]\npass=x\r\nlen=12\n; tail\nr=2"},
        WriteCase{"ReplaceLastLineWithoutLineEnd", "[PelqPass]\r\nlen=5", "[PelqPass]\r\nlen=12"},
        WriteCase{"ReplaceFirstOfDuplicates", "[PelqPass]\nlen=5\nlen=6\n[pelqpass]\nlen=7\n",
                  "[PelqPass]\nlen=12\nlen=6\n[pelqpass]\nlen=7\n"},
        WriteCase{"AddAfterLastKeyLine",
                  "[PelqPass]\npass=x\n\n; about r\nr=2\n\n; trailing comment\n[Other]\nk=v\n",
                  "[PelqPass]\npass=x\n\n; about r\nr=2\nlen=12\r\n\n; trailing comment\n[Other]\nk=v\n"},
        WriteCase{"AddAfterLastLineWithoutLineEnd", "[PelqPass]\npass=x", "[PelqPass]\npass=x\r\nlen=12\r\n"},
        WriteCase{"AddToSectionWithoutKeys", "[PelqPass]\n; nothing yet\n[Other]\n",
                  "[PelqPass]\nlen=12\r\n; nothing yet\n[Other]\n"},
        WriteCase{"AddToFirstOfDuplicateSections", "[PelqPass]\na=1\n[Other]\n[PELQPASS]\nb=2\n",
                  "[PelqPass]\na=1\nlen=12\r\n[Other]\n[PELQPASS]\nb=2\n"},
        WriteCase{"AddSectionAtEnd", "; notes\n[Other]\nk=v\n",
                  "; notes\n[Other]\nk=v\n[PelqPass]\r\nlen=12\r\n"},
        WriteCase{"AddSectionAfterLastLineWithoutLineEnd", "[Other]\r\nk=v",
                  "[Other]\r\nk=v\r\n[PelqPass]\r\nlen=12\r\n"},
        WriteCase{"CreateFromEmpty", "", "[PelqPass]\r\nlen=12\r\n"}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(IniWrite, IntegersAndBooleans) {
    // The first write creates the section in empty text; the later ones each add a line after the
    // last key, so the order of calls is the order in Content().
    IniText ini;
    ini.WriteInteger("S", "n", -42);
    ini.WriteInteger("S", "m", 30);
    ini.WriteBool("S", "t", true);
    ini.WriteBool("S", "f", false);
    EXPECT_EQ(ini.Content(), "[S]\r\nn=-42\r\nm=30\r\nt=1\r\nf=0\r\n");
}

class IniQuoting : public testing::TestWithParam<std::string> {};

TEST_P(IniQuoting, WrittenValueReadsBackUnchanged) {
    IniText ini("[S]\r\nk=old\r\n");
    ini.WriteString("S", "k", GetParam());
    EXPECT_EQ(ini.ReadString("S", "k"), GetParam()) << ini.Content();
    // The first write replaced an existing line; this one adds a key, so both paths must quote
    // alike.
    ini.WriteString("S", "new", GetParam());
    EXPECT_EQ(ini.ReadString("S", "new"), GetParam()) << ini.Content();
}

INSTANTIATE_TEST_SUITE_P(Values, IniQuoting,
                         testing::Values("", "plain", " lead", "trail ", "  ", "\tx\t", "\"q\"", "'q'", "\"q",
                                         "q'", "\"", "\"q'", "a=b", ";x", "[y]", "\"  \"",
                                         "\x82\xA0 \x82\xA2"),
                         [](const auto& p) { return test::CaseNameOf(p.param); });

TEST(IniQuoting, PlainValuesStayPlain) {
    IniText ini;
    ini.WriteString("S", "a", "2345678ACEFGHKRSUWXYZ");
    // Without quotes the leading blank would be trimmed on reading, and 'x' below would lose its
    // own quotes.
    ini.WriteString("S", "b", " x");
    ini.WriteString("S", "c", "'x'");
    EXPECT_EQ(ini.Content(), "[S]\r\na=2345678ACEFGHKRSUWXYZ\r\nb=\" x\"\r\nc=\"'x'\"\r\n");
}

TEST(IniWrite, LineBreakOrNulIsRefused) {
    // The s suffix keeps the NUL inside the string; a plain literal would end there and pass the
    // acceptable value "a".
    for (const std::string& value : {"a\rb"s, "a\nb"s, "a\0b"s}) {
        SCOPED_TRACE(testing::PrintToString(value));
        IniText ini("[S]\nk=old\n");
        EXPECT_THROW(ini.WriteString("S", "k", value), Error);
        // The refusal must come before any change, so the old line is still whole after the throw.
        EXPECT_EQ(ini.Content(), "[S]\nk=old\n");
    }
}

}  // namespace
}  // namespace pelq
