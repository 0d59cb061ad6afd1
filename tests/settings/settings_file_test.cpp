/*
 * Checks how settings travel between a PassSettings record and pass.ini. The pass phrase is cut or
 * filled with blanks to 33 characters, each byte is complemented and the result is stored as
 * Base64; decoding reverses this and trims both ends. Reading falls back to defaults for a missing
 * file or key and for unusable numbers, but throws on a damaged pass value. Saving changes only
 * the known keys of the section and keeps the other lines byte for byte. The failure tests make
 * sure that a refused or broken write leaves the old file whole.
 */
#include "settings/settings_file.h"

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/base64.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "settings/settings_location.h"
#include "tests/support/settings_printer.h"
#include "tests/support/temp_dir.h"

namespace pelq {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::MessageOf;
using test::ModeOf;

// Base64 turns three bytes into four characters, so a run of blanks or of one letter becomes the
// same four characters again and again; the expected values are built from such groups.
std::string Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// ---- stored form of the pass phrase ----

struct EncodeCase {
    const char* what;
    std::string pass;
    std::string stored;
};

// GoogleTest finds this overload through the type of its argument, so it has to stay in the
// namespace of EncodeCase. The same goes for the other PrintTo functions below.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.what; }

class EncodePass : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodePass, GivesStoredForm) { EXPECT_EQ(EncodePassPhrase(GetParam().pass), GetParam().stored); }

// "abc" is 61 62 63, whose complement 9E 9D 9C gives "np2c". A blank, 0x20, becomes 0xDF, and
// three of them give "39/f". Three letters and 30 blanks make 33 bytes, thus 1 + 10 groups; the
// empty pass phrase is blanks alone, thus 11 groups.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodePass,
    testing::Values(EncodeCase{"ThreeLetters", "abc", "np2c" + Repeat("39/f", 10)},
                    EncodeCase{"Empty", "", Repeat("39/f", 11)},
                    // 0x9E three times is "np6e": 33 letters a, and 40 cut to 33.
                    EncodeCase{"ThirtyThreeLetters", std::string(33, 'a'), Repeat("np6e", 11)},
                    EncodeCase{"FortyLettersCutTo33", std::string(40, 'a'), Repeat("np6e", 11)},
                    // Half-width katakana are single bytes: 0xB1 -> 0x4E.
                    EncodeCase{"HalfWidthKatakana", "\xB1\xB1\xB1", "Tk5O" + Repeat("39/f", 10)}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(EncodePass, SingleByteTextIsAlways44CharactersWithoutFill) {
    // Runs past 33 on purpose: shorter texts are filled and longer ones cut, so the result is 33
    // bytes each time. These are 11 full groups, 44 characters, with no '=' needed.
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string stored = EncodePassPhrase(std::string(n, 'x'));
        EXPECT_EQ(stored.size(), 44u) << n;
        EXPECT_EQ(stored.find('='), std::string::npos) << n;
    }
}

TEST(EncodePass, DoubleByteCharactersCountAsOne) {
    const std::string a = "\x82\xA0";  // あ
    const std::string two = a + "\x82\xA2";
    // 2 characters + 31 blanks = 35 bytes: 12 groups, the last with one '='.
    const std::string stored = EncodePassPhrase(two);
    // The complements 7D 5F 7D and 5D DF DF give "fV99" and "Xd/f", the second group already
    // holding two blanks of the fill. Of the 29 blanks left, 27 make nine groups and the last two
    // give "398=".
    EXPECT_EQ(stored, "fV99Xd/f" + Repeat("39/f", 9) + "398=");
    EXPECT_EQ(DecodePassPhrase(stored), two);

    // 33 of them fill all 33 characters (66 bytes); a 34th is cut off.
    const std::string thirtyThree = Repeat(a, 33);
    // 66 bytes are 22 groups of four characters, hence 88: the stored length depends on the bytes,
    // while the cut counts characters.
    EXPECT_EQ(EncodePassPhrase(thirtyThree).size(), 88u);
    EXPECT_EQ(EncodePassPhrase(thirtyThree + a), EncodePassPhrase(thirtyThree));
    EXPECT_EQ(DecodePassPhrase(EncodePassPhrase(thirtyThree + a)), thirtyThree);

    // 32 letters and one double-byte character are 33 characters: all kept.
    const std::string mixed = std::string(32, 'x') + a;
    EXPECT_EQ(DecodePassPhrase(EncodePassPhrase(mixed)), mixed);
    // Here 33 letters have used up the count, so the double-byte character is dropped whole and
    // not split after its first byte.
    EXPECT_EQ(DecodePassPhrase(EncodePassPhrase(std::string(33, 'x') + a)), std::string(33, 'x'));
}

// The 33 characters are counted and written as they come back from UTF-16:
// codes of a character encoded twice in Windows' form, bytes that are no
// character as 81 45 (a lead byte taking the byte after it).
TEST(EncodePass, StoresTheCharactersInWindowsForm) {
    struct Case {
        std::string pass, stored;
    };
    // In each pair, the left text must be stored as if the right one had been given. In "ab\x81 c"
    // the lead byte takes the blank with it, so 81 20 becomes 81 45 and "c" stays. In the last
    // case the replacement is the 33rd character and still fits, although it takes two bytes.
    const Case cases[] = {
        {"\xED\x40", "\xFA\x5C"},
        {"\x87\x9A", "\x81\xE6"},
        {"\xFA\x54", "\x81\xCA"},
        {"\xFA\x4A", "\x87\x54"},
        {"\xEE\xEF", "\xFA\x40"},
        {"ab\x81", "ab\x81\x45"},
        {"ab\x81 c",
         "ab\x81\x45"
         "c"},
        {"\x85\x40x", "\x81\x45x"},
        {"\x80\xA0\xFD\xFE\xFF", "\x80\xA0\xFD\xFE\xFF"},
        {std::string(32, 'x') + "\x82", std::string(32, 'x') + "\x81\x45"},
    };
    for (const Case& c : cases) {
        // Prints the case with its bytes escaped when a check fails, as many of these texts are
        // not valid UTF-8.
        SCOPED_TRACE(testing::PrintToString(c.pass));
        EXPECT_EQ(EncodePassPhrase(c.pass), EncodePassPhrase(c.stored));
        EXPECT_EQ(DecodePassPhrase(EncodePassPhrase(c.pass)), c.stored);
    }
}

TEST(DecodePass, InvertsEncoding) {
    EXPECT_EQ(DecodePassPhrase("np2c" + Repeat("39/f", 10)), "abc");
    EXPECT_EQ(DecodePassPhrase(Repeat("39/f", 11)), "");
    EXPECT_EQ(DecodePassPhrase(""), "");
    // 0x7F at the end survives: trimming stops at bytes above the blank, and DEL is not counted
    // among them.
    EXPECT_EQ(DecodePassPhrase(EncodePassPhrase("in ner\x7F")), "in ner\x7F");
}

TEST(DecodePass, TrimsBlanksAndControlBytesAtBothEnds) {
    // The fill cannot be told from blanks the user typed, so decoding removes both. A control byte
    // in front of the fill goes too, while the blank between "ab" and "c" stays.
    EXPECT_EQ(DecodePassPhrase(EncodePassPhrase(" \tab c\x01")), "ab c");
    EXPECT_EQ(DecodePassPhrase(EncodePassPhrase("\x1F\x20")), "");
    // Without the blank fill: the complement of "\x00x\x00" is 0xFF 0x87 0xFF.
    EXPECT_EQ(DecodePassPhrase("/4f/"), "x");
}

TEST(DecodePass, UnevenLengthFails) {
    // Base64 comes in groups of four; 43 characters leave the last group one short, which is
    // reported instead of decoded in part.
    const std::string stored43 = ("np2c" + Repeat("39/f", 10)).substr(0, 43);
    EXPECT_EQ(MessageOf([&] { DecodePassPhrase(stored43); }), kMsgUnevenBase64);
}

// ---- the file ----

class SettingsFileTest : public testing::Test {
protected:
    void Put(const std::string& bytes) { test::WriteBytes(ini_, bytes); }
    std::string Content() const { return test::ReadBytes(ini_); }
    PassSettings ReadFrom(const std::string& bytes) {
        Put(bytes);
        return ReadSettingsFile(ini_);
    }

    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialized in the order of
    // their declaration.
    const fs::path ini_ = SettingsFilePath(dir_.path());
};

// The file the first save of the pass phrase "abc" writes: its ten lines,
// in the order of the key table.
const std::pair<const char*, const char*> kExampleKeys[] = {
    {"pass", "np2c39/f39/f39/f39/f39/f39/f39/f39/f39/f39/f"},
    {"len", "8"},
    {"quote", "1"},
    {"r", "1"},
    {"C1", "0"},
    {"C21", "1"},
    {"C22", "0"},
    {"C23", "1"},
    {"C24", "0"},
    {"E3", "2345678ACEFGHKRSUWXYZ"},
};

// The example's key lines, CR LF after each, without the key `except`.
std::string ExampleLines(std::string_view except = {}) {
    std::string lines;
    for (const auto& [key, value] : kExampleKeys) {
        // With the default empty `except` no key matches and the result has all ten lines. A test
        // passes a key to get only the lines that a save has to add.
        if (key != except) lines += std::string(key) + "=" + value + "\r\n";
    }
    return lines;
}

const std::string kExampleFile = "[PelqPass]\r\n" + ExampleLines();

TEST_F(SettingsFileTest, PathIsBesideTheProgram) {
    EXPECT_EQ(SettingsFilePath("/opt/pelq"), fs::path("/opt/pelq/pass.ini"));
}

TEST_F(SettingsFileTest, MissingFileGivesDefaults) {
    EXPECT_EQ(ReadSettingsFile(ini_), PassSettings{});
    // A missing folder counts as a missing file: both mean that nothing has been saved yet and
    // raise no error.
    EXPECT_EQ(ReadSettingsFile(dir_ / "no folder" / "pass.ini"), PassSettings{});
}

TEST_F(SettingsFileTest, ExampleFileReadsAsDefaultsWithAbc) {
    // Ties the example to the record's defaults: apart from the pass phrase, each value in the
    // table must equal the default. Changing a default means changing the table as well.
    PassSettings expected;
    expected.pass = "abc";
    EXPECT_EQ(ReadFrom(kExampleFile), expected);
}

struct ReadCase {
    const char* what;
    std::string content;
    std::function<void(PassSettings&)> expect;  // applied to the defaults
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class SettingsRead : public SettingsFileTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsRead, MapsValues) {
    // Starts from the defaults, so a case with an empty function states that its line has no
    // effect.
    PassSettings expected;
    GetParam().expect(expected);
    EXPECT_EQ(ReadFrom(GetParam().content), expected);
}

// Puts a single key line under the section header, leaving the other nine keys absent and
// therefore at their defaults.
ReadCase Line(const char* what, const char* line, std::function<void(PassSettings&)> expect) {
    return {what, "[PelqPass]\r\n"s + line + "\r\n", std::move(expect)};
}

// Numbers may be decimal or 0x hex. A len outside 2 to 30 is moved to the nearer end, so 100 gives
// 30 and -5 gives 2; 0xFFFFFFFF is taken as -1 and also gives 2. Text such as "12abc" or "true" is
// no number and leaves the default, as do quote and r values outside their choices. For the flags,
// 5 counts as ticked. An empty E3 really empties the field, whereas an empty len or C21 keeps the
// default.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsRead,
    testing::Values(Line("LenHex", "len=0x0C", [](PassSettings& s) { s.len = 12; }),
                    Line("LenTrailingLetters", "len=12abc", [](PassSettings&) {}),
                    Line("LenAboveRange", "len=100", [](PassSettings& s) { s.len = 30; }),
                    Line("LenZero", "len=0", [](PassSettings& s) { s.len = 2; }),
                    Line("LenNegative", "len=-5", [](PassSettings& s) { s.len = 2; }),
                    Line("LenHexMinusOne", "len=0xFFFFFFFF", [](PassSettings& s) { s.len = 2; }),
                    Line("LenTop", "len=30", [](PassSettings& s) { s.len = 30; }),
                    Line("LenEmpty", "len=", [](PassSettings&) {}),
                    Line("QuoteZero", "quote=0", [](PassSettings&) {}),
                    Line("QuoteFour", "quote=4", [](PassSettings&) {}),
                    Line("QuoteTwo", "quote=2", [](PassSettings& s) { s.quote = QuoteMode::DoubleQuote; }),
                    Line("QuoteThree", "quote=3", [](PassSettings& s) { s.quote = QuoteMode::SingleQuote; }),
                    Line("RNine", "r=9", [](PassSettings&) {}),
                    Line("RTwo", "r=2", [](PassSettings& s) { s.r = CharMode::Select; }),
                    Line("RThreeHex", "r=0x3", [](PassSettings& s) { s.r = CharMode::Order; }),
                    Line("C1WordTrue", "C1=true", [](PassSettings&) {}),
                    Line("C21WordTrue", "C21=true", [](PassSettings&) {}),
                    Line("C22Five", "C22=5", [](PassSettings& s) { s.C22 = true; }),
                    Line("C23Zero", "C23=0", [](PassSettings& s) { s.C23 = false; }),
                    Line("C24One", "C24=1", [](PassSettings& s) { s.C24 = true; }),
                    Line("C21Empty", "C21=", [](PassSettings&) {}),
                    Line("E3Empty", "E3=", [](PassSettings& s) { s.E3 = ""; }),
                    Line("E3Quoted", "E3=\" ab \"", [](PassSettings& s) { s.E3 = " ab "; }),
                    Line("E3DoubleByte", "E3=\x8A\xBF\xB1", [](PassSettings& s) { s.E3 = "\x8A\xBF\xB1"; }),
                    Line("PassEmpty", "pass=", [](PassSettings&) {}),
                    Line("PassStoredEmpty", "pass=39/f39/f39/f39/f39/f39/f39/f39/f39/f39/f",
                         [](PassSettings&) {}),
                    Line("PassAbc", "pass=np2c39/f39/f39/f39/f39/f39/f39/f39/f39/f39/f",
                         [](PassSettings& s) { s.pass = "abc"; }),
                    ReadCase{"NamesIgnoreCase", "[pelqpass]\nLEN = 12\nc22=1\n",
                             [](PassSettings& s) {
                                 s.len = 12;
                                 s.C22 = true;
                             }},
                    ReadCase{"OtherSectionOnly", "[Other]\r\nlen=12\r\nr=3\r\n", [](PassSettings&) {}},
                    ReadCase{"EmptyFile", "", [](PassSettings&) {}}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(SettingsFileTest, UnevenPassValueStopsTheRead) {
    // The valid len comes first to show that the error ends the whole read: no record with some of
    // the values is returned.
    Put("[PelqPass]\r\nlen=12\r\npass=" + ("np2c" + Repeat("39/f", 10)).substr(0, 43) + "\r\n");
    EXPECT_EQ(MessageOf([&] { ReadSettingsFile(ini_); }), kMsgUnevenBase64);
}

TEST_F(SettingsFileTest, UnreadableFileNamesIt) {
    // A folder at the path exists but cannot be read as a file, so this must be an error and not
    // be taken for a first start with defaults.
    fs::create_directory(ini_);
    const std::string msg = MessageOf([&] { ReadSettingsFile(ini_); });
    EXPECT_NE(msg.find(ini_.string()), std::string::npos) << msg;
}

TEST_F(SettingsFileTest, FirstSaveWritesTheExampleFileOwnerOnly) {
    PassSettings s;
    s.pass = "abc";
    WriteSettingsFile(ini_, s);
    EXPECT_EQ(Content(), kExampleFile);
    EXPECT_EQ(ModeOf(ini_), 0600u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"pass.ini"}));
}

TEST_F(SettingsFileTest, SaveKeepsUnrelatedLinesByteForByte) {
    Put("; my notes\n"
        "[Other]\n"
        "len=99\n"
        "[pelqpass]\r\n"
        "LEN = 5\n"
        "; keep me\r\n"
        "extra=kept\n"
        "\n"
        "[Last]\n"
        "k=v");
    // Wider than owner-only on purpose, so that the mode check at the end shows the save narrowing
    // it.
    ASSERT_EQ(::chmod(ini_.c_str(), 0644), 0);
    PassSettings s;
    s.pass = "abc";
    s.len = 12;
    WriteSettingsFile(ini_, s);
    // The section is found whatever its case, and its header keeps its spelling. "LEN = 5" is
    // rewritten as "len=12" but keeps its own LF, while added lines end in CR LF. They go in after
    // "extra=kept", before the blank line that parts the sections. The len under [Other] is left
    // alone, and the last line gets no line break.
    EXPECT_EQ(Content(),
              "; my notes\n"
              "[Other]\n"
              "len=99\n"
              "[pelqpass]\r\n"
              "len=12\n"
              "; keep me\r\n"
              "extra=kept\n" +
                  ExampleLines("len") +  // the keys the file lacked, added at the section's end
                  "\n"
                  "[Last]\n"
                  "k=v");
    EXPECT_EQ(ModeOf(ini_), 0600u);  // it holds the key: never wider than owner-only
}

TEST_F(SettingsFileTest, SecondSaveReplacesEveryValueInPlace) {
    PassSettings a;
    a.pass = "first pass";
    WriteSettingsFile(ini_, a);
    PassSettings b;
    b.pass = "second";
    b.len = 20;
    b.quote = QuoteMode::SingleQuote;
    b.r = CharMode::Order;
    b.C1 = true;
    b.E3 = "abcd";
    WriteSettingsFile(ini_, b);
    EXPECT_EQ(ReadSettingsFile(ini_), b);
    // Applying the record to empty text gives what a first save would write, so equality shows
    // that no old value, duplicate line or changed order remains after the second save.
    EXPECT_EQ(Content(), ApplySettings("", b));
}

// Sets every field, so no case rests on a default by accident. The flags in `c` are in the order
// C1, C21, C22, C23, C24.
PassSettings Record(std::string pass, int len, QuoteMode q, CharMode r, std::array<bool, 5> c,
                    std::string e3) {
    PassSettings s;
    s.pass = std::move(pass);
    s.len = len;
    s.quote = q;
    s.r = r;
    s.C1 = c[0];
    s.C21 = c[1];
    s.C22 = c[2];
    s.C23 = c[3];
    s.C24 = c[4];
    s.E3 = std::move(e3);
    return s;
}

struct RoundTripCase {
    const char* what;
    PassSettings settings;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.what; }

class SettingsRoundTrip : public SettingsFileTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(SettingsRoundTrip, ReadsBackTheSameRecord) {
    // The file already has the section and an E3 line, so each save both replaces a value in place
    // and adds the nine missing keys.
    Put("; unrelated\r\n[PelqPass]\r\nE3=old\r\n");
    WriteSettingsFile(ini_, GetParam().settings);
    EXPECT_EQ(ReadSettingsFile(ini_), GetParam().settings) << Content();
}

// The E3 values are those that plain INI text would lose: blanks at the ends, a tab, a value that
// is all blanks, and outer quotes, which reading strips as in the E3Quoted case above. The pass
// phrases have no blanks at their ends, since those would not come back.
INSTANTIATE_TEST_SUITE_P(
    Records, SettingsRoundTrip,
    testing::Values(
        RoundTripCase{"Defaults", PassSettings{}},
        RoundTripCase{"ShortestOfEach", Record("abcd", 2, QuoteMode::DoubleQuote, CharMode::Select,
                                               {false, false, true, false, true}, "")},
        RoundTripCase{"LongestWithBlanksInE3",
                      Record("0123456789abcdefghijABCDEFGHIJ", 30, QuoteMode::SingleQuote, CharMode::Order,
                             {true, false, true, false, true}, " a b ")},
        RoundTripCase{"InnerBlankAndBlankE3", Record("in ner blank", 8, QuoteMode::NoQuote, CharMode::Order,
                                                     {true, true, true, true, true}, "  ")},
        RoundTripCase{"DoubleByteTexts",
                      Record("\x82\xA0\x82\xA2\x8A\xBF\x8E\x9A", 16, QuoteMode::NoQuote, CharMode::Order,
                             {false, true, false, true, false}, "\x8A\xBF\xB1\\~")},
        RoundTripCase{"DoubleQuotedE3", Record("Factory", 8, QuoteMode::NoQuote, CharMode::Order,
                                               {false, true, false, true, false}, "\"quoted\"")},
        RoundTripCase{"SingleQuotedE3", Record("pass", 9, QuoteMode::NoQuote, CharMode::Order,
                                               {false, true, false, true, false}, "'x'")},
        RoundTripCase{"IniSyntaxInE3", Record("pass", 9, QuoteMode::NoQuote, CharMode::Order,
                                              {false, true, false, true, false}, ";=[x]\t")}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(SettingsFileTest, PassLosesBlanksAtItsEnds) {
    PassSettings s;
    // The one loss a save accepts: decoding trims the ends, so the record read back differs from
    // the one written.
    s.pass = "  a b\t";
    WriteSettingsFile(ini_, s);
    EXPECT_EQ(ReadSettingsFile(ini_).pass, "a b");
}

TEST_F(SettingsFileTest, LineBreakOrNulInE3IsRefusedNamingTheKey) {
    Put(kExampleFile);
    struct Case {
        const char* key;
        std::function<void(PassSettings&)> set;
    };
    // E3 is stored as plain text, where a line break would end the value and turn the rest into a
    // line of its own. "abc\n" shows that a break at the very end is refused too, not trimmed
    // away.
    const Case cases[] = {
        {"E3", [](PassSettings& s) { s.E3 = "ab\r\ncd"; }},
        {"E3", [](PassSettings& s) { s.E3 = "abc\n"; }},
        {"E3", [](PassSettings& s) { s.E3 = "ab\0cd"s; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PassSettings s;
        c.set(s);
        const std::string msg = MessageOf([&] { WriteSettingsFile(ini_, s); });
        EXPECT_NE(msg.find("cannot write " + ini_.string()), std::string::npos) << msg;
        EXPECT_NE(msg.find(std::string(c.key) + " cannot be saved: its value holds a line break"),
                  std::string::npos)
            << msg;
        EXPECT_EQ(Content(), kExampleFile);
        // The refusal comes from building the new text, before any file is touched, so
        // ApplySettings throws as well when called alone.
        EXPECT_THROW(ApplySettings(kExampleFile, s), Error);
    }
}

// Its Base64 form holds any byte: a pass phrase with a line break or NUL
// inside is stored and read back like any other.
TEST_F(SettingsFileTest, PassPhraseWithLineBreakOrNulInsideIsStored) {
    for (const Bytes& pass : {"ab\ncd"s, "ab\r\ncd"s, "ab\rcd"s, "ab\0cd"s}) {
        // Starts each round from the example again, so a value read back cannot stem from the
        // round before.
        Put(kExampleFile);
        PassSettings s;
        s.pass = pass;
        WriteSettingsFile(ini_, s);
        EXPECT_EQ(ReadSettingsFile(ini_).pass, pass);
    }
}

struct FailCase {
    const char* what;
    std::function<fs::path(const fs::path& dir)> target;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.what; }

class SettingsWriteFailure : public SettingsFileTest, public testing::WithParamInterface<FailCase> {};

TEST_P(SettingsWriteFailure, ReportsFullPathAndLeavesNoTrace) {
    // Creates the regular pass.ini, which is not the target: the checks below show that a failed
    // save elsewhere leaves it and the folder alone.
    Put(kExampleFile);
    const fs::path target = GetParam().target(dir_.path());
    const std::vector<std::string> before = dir_.Names();
    PassSettings s;
    s.pass = "changed";
    const std::string msg = MessageOf([&] { WriteSettingsFile(target, s); });
    // The path is expected in absolute form, and the open bracket starts the system's reason,
    // which is left unchecked because its wording depends on the cause.
    EXPECT_EQ(msg.rfind("cannot write " + fs::absolute(target).string() + " (", 0), 0u) << msg;
    EXPECT_EQ(dir_.Names(), before);
    EXPECT_EQ(Content(), kExampleFile);
}

INSTANTIATE_TEST_SUITE_P(Targets, SettingsWriteFailure,
                         // The failed writes themselves are the safe file's (tests/platform) and
                         // the fault matrix's (tests/faults); this row shows the settings pass
                         // the failure on with the full path.
                         testing::Values(FailCase{"MissingFolder",
                                                  [](const fs::path& d) { return d / "gone" / "pass.ini"; }}),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(SettingsFileTest, RelativePathIsReportedInFull) {
    // The folder must not exist in the working directory; that makes the write fail and keeps the
    // test from leaving a file there.
    const std::string msg = MessageOf([] { WriteSettingsFile("pelq-no-such-folder/pass.ini", {}); });
    EXPECT_EQ(
        msg.rfind("cannot write " + (fs::current_path() / "pelq-no-such-folder/pass.ini").string() + " (", 0),
        0u)
        << msg;
}

// A write that fails part way (the disk full, say) must leave the old file
// whole. A file size limit makes the write fail even for root.
TEST_F(SettingsFileTest, WriteFailingPartWayKeepsTheOldFile) {
    // Written before the limit is set, because the example itself is longer than 64 bytes.
    Put(kExampleFile);
    PassSettings s;
    s.pass = "changed";
    // With 64 letters in E3 alone, the new file is certain to pass the limit once the section
    // header and other keys are added.
    s.E3 = std::string(64, 'e');

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The soft limit cannot be set above the hard one, so a smaller hard limit would make the
    // setrlimit call below fail.
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 64) GTEST_SKIP() << "file size already limited";
    // Writing past the limit sends SIGXFSZ, which ends the process by default. When it is ignored,
    // the write returns EFBIG instead, the "File too large" expected below.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the old value can be restored without
    // special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string msg;
    try {
        WriteSettingsFile(ini_, s);
    } catch (const Error& e) {
        msg = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler belong to the whole process, so both are put back before the checks, whose
    // output might itself go to a file longer than 64 bytes.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(msg, "cannot write " + ini_.string() + " (File too large)");
    EXPECT_EQ(Content(), kExampleFile);
    // The partly written temporary file must be gone as well, not just the old content kept.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"pass.ini"}));
}

TEST(ChoiceOf, CopiesTheCharacterSetFields) {
    // Neighbouring flags differ, so copying one into the place of the next would show; the mode
    // and E3 differ from their defaults for the same reason.
    const PassSettings s =
        Record("p", 9, QuoteMode::SingleQuote, CharMode::Select, {true, false, true, false, true}, "wxyz");
    const CharSetChoice c = ChoiceOf(s);
    EXPECT_EQ(c.r, CharMode::Select);
    EXPECT_EQ((std::array<bool, 5>{c.C1, c.C21, c.C22, c.C23, c.C24}),
              (std::array<bool, 5>{true, false, true, false, true}));
    EXPECT_EQ(c.E3, "wxyz");
}

}  // namespace
}  // namespace pelq
