#include "platform/cp932.h"

#include <cctype>
#include <clocale>
#include <iconv.h>
#include <cerrno>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/data/cp932_windows.h"

namespace pelq {
namespace {

using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD
const std::string kMiddleDot = "\xE3\x83\xBB";    // U+30FB, code page 932's default character

std::string AllAscii() {
    std::string s;
    for (int i = 0; i < 0x80; ++i) s += static_cast<char>(i);
    return s;
}

TEST(Cp932, AsciiIsIdentityBothWays) {
    // Backslash and tilde included: they must not turn into yen or overline.
    const std::string ascii = AllAscii();
    EXPECT_EQ(Utf8ToCp932(ascii), ascii);
    EXPECT_EQ(Cp932ToUtf8(ascii), ascii);
    EXPECT_EQ(Utf8ToCp932Lossy(ascii), ascii);
    EXPECT_EQ(Cp932ToUtf8Lossy(ascii), ascii);
}

struct Pair {
    const char* what;
    std::string utf8;
    std::string cp932;
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.what; }

class Cp932Pairs : public testing::TestWithParam<Pair> {};

TEST_P(Cp932Pairs, ConvertBothWays) {
    EXPECT_EQ(Utf8ToCp932(GetParam().utf8), GetParam().cp932);
    EXPECT_EQ(Cp932ToUtf8(GetParam().cp932), GetParam().utf8);
    EXPECT_EQ(Utf8ToCp932Lossy(GetParam().utf8), GetParam().cp932);
    EXPECT_EQ(Cp932ToUtf8Lossy(GetParam().cp932), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Cp932Pairs,
    testing::Values(Pair{"empty", "", ""}, Pair{"half-width katakana", "ｱｲｳｰﾟ", "\xB1\xB2\xB3\xB0\xDF"},
                    Pair{"hiragana", "あい", "\x82\xA0\x82\xA2"}, Pair{"kanji", "漢字", "\x8A\xBF\x8E\x9A"},
                    Pair{"ideographic space", "\xE3\x80\x80", "\x81\x40"},
                    Pair{"trail byte 0x5C", "ソ表", "\x83\x5C\x95\x5C"},
                    Pair{"fullwidth tilde", "～", "\x81\x60"}, Pair{"NEC special row", "①", "\x87\x40"},
                    Pair{"mixed", "ID:ｱ漢a\\~",
                         "ID:\xB1\x8A\xBF"
                         "a\\~"}),
    [](const auto& p) {
        std::string name = p.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A yen sign or overline typed on this side means the byte a Japanese
// Windows keyboard gives for it, as with the system's best-fit conversion;
// the way back stays ASCII.
TEST(Cp932, YenSignAndOverlineTakeTheirAsciiBytes) {
    EXPECT_EQ(Utf8ToCp932("\xC2\xA5"
                          "1\xE2\x80\xBE"),
              "\\1~");
    EXPECT_EQ(Cp932ToUtf8("\\1~"), "\\1~");
}

TEST(Cp932, UnrepresentableCharacters) {
    struct Case {
        std::string utf8;
        std::string lossy;
    };
    const Case cases[] = {
        {"a😀b", "a?b"},                // outside the BMP
        {"한글", "??"},                // Hangul
        {"x€", "x?"},                  // euro sign
        {"\xC3\xA9t\xC3\xA9", "?t?"},  // é
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToCp932(c.utf8), std::nullopt);
        EXPECT_EQ(Utf8ToCp932Lossy(c.utf8), c.lossy);
    }
}

TEST(Cp932, IllFormedUtf8) {
    struct Case {
        std::string utf8;
        std::string lossy;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         "a?b"},
        {"\xC0\x80", "??"},       // overlong NUL: two stray bytes
        {"\xED\xA0\x80", "???"},  // a surrogate
        {"\xE3\x81"
         "A",
         "?A"},               // a sequence cut short inside the text
        {"A\xE3\x81", "A?"},  // and at its end
        {"\x80\x80", "??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(Utf8ToCp932(c.utf8), std::nullopt);
        EXPECT_EQ(Utf8ToCp932Lossy(c.utf8), c.lossy);
    }
}

// The character at the front of a piece of UTF-8, by the same rule the lossy
// conversion skips by: iconv's EILSEQ names which of the two failed.
TEST(Cp932, Utf8CharAtTheFront) {
    struct Case {
        std::string utf8;
        std::optional<char32_t> cp;
    };
    const Case cases[] = {
        {"A", U'A'},
        {"\xC3\xA9x", U'\u00E9'},
        {"\xE3\x81\x82", U'\u3042'},
        {"\xEF\xBB\xBF", U'\uFEFF'},
        {"\xF0\x9F\x98\x80", U'\U0001F600'},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF'},
        {"", std::nullopt},
        {"\x80", std::nullopt},
        {"\xC0\x80", std::nullopt},          // overlong
        {"\xE0\x9F\xBF", std::nullopt},      // overlong
        {"\xED\xA0\x80", std::nullopt},      // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
        {"\xE3\x81", std::nullopt},          // cut short
        {"\xE3\x81"
         "A",
         std::nullopt},
        {"\xF8\x88\x80\x80\x80", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(Utf8CharAt(c.utf8), c.cp);
    }
}

// ---- code page 932 as Windows converts it

// One row for each class of character: its bytes, the unit they decode to,
// and the bytes that unit is written as.
struct Class {
    const char* what;
    std::string bytes;
    char16_t unit;
    std::string back;       // Windows' form of `unit`
    bool character = true;  // false: no character, U+30FB put in
};

void PrintTo(const Class& c, std::ostream* os) { *os << c.what; }

class Cp932Classes : public testing::TestWithParam<Class> {};

TEST_P(Cp932Classes, DecodeAndEncodeAsWindows) {
    const Class& c = GetParam();
    const Cp932Decoded d = DecodeCp932At(c.bytes, 0);
    EXPECT_EQ(d.unit, c.unit);
    EXPECT_EQ(d.length, c.bytes.size());
    EXPECT_EQ(d.character, c.character);
    EXPECT_EQ(Cp932ToUtf16(c.bytes), std::u16string(1, c.unit));
    EXPECT_EQ(Utf16ToCp932(std::u16string(1, c.unit)), c.back);
    EXPECT_EQ(Cp932FirstChars(c.bytes, 1), c.back);
    EXPECT_EQ(Cp932ToUtf8(c.bytes).has_value(), c.character);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Cp932Classes,
    testing::Values(Class{"Backslash", "\x5C", u'\x5C', "\x5C"}, Class{"Tilde", "\x7E", u'\x7E', "\x7E"},
                    Class{"HalfWidthKatakana", "\xA1", u'\uFF61', "\xA1"},
                    Class{"Kanji", "\x88\x9F", u'\u4E9C', "\x88\x9F"},
                    Class{"Byte80", "\x80", u'\x80', "\x80"}, Class{"ByteA0", "\xA0", u'\uF8F0', "\xA0"},
                    Class{"ByteFD", "\xFD", u'\uF8F1', "\xFD"}, Class{"ByteFE", "\xFE", u'\uF8F2', "\xFE"},
                    Class{"ByteFF", "\xFF", u'\uF8F3', "\xFF"},
                    Class{"UserDefinedFirst", "\xF0\x40", u'\uE000', "\xF0\x40"},
                    Class{"UserDefinedLast", "\xF9\xFC", u'\uE757', "\xF9\xFC"},
                    Class{"IbmKanjiTaka", "\xFB\xFC", u'\u9AD9', "\xFB\xFC"},
                    Class{"IbmKanjiSaki", "\xFA\xB1", u'\uFA11', "\xFA\xB1"},
                    Class{"NecCircledOne", "\x87\x40", u'\u2460', "\x87\x40"},
                    Class{"NecRomanOne", "\x87\x54", u'\u2160', "\x87\x54"},
                    Class{"IbmSmallRomanOne", "\xFA\x40", u'\u2170', "\xFA\x40"},
                    Class{"Row81Because", "\x81\xE6", u'\u2235', "\x81\xE6"},
                    Class{"Row81ApproximatelyEqual", "\x81\xE0", u'\u2252', "\x81\xE0"},
                    Class{"Row81NotSign", "\x81\xCA", u'\uFFE2', "\x81\xCA"},
                    Class{"Row81WaveDash", "\x81\x60", u'\uFF5E', "\x81\x60"},
                    Class{"Row81MinusSign", "\x81\x7C", u'\uFF0D', "\x81\x7C"},
                    // codes of a character that has another code Windows writes
                    Class{"NecSelectedKanji", "\xED\x40", u'\u7E8A', "\xFA\x5C"},
                    Class{"NecSelectedTaka", "\xEE\xE0", u'\u9AD9', "\xFB\xFC"},
                    Class{"NecSelectedSmallRoman", "\xEE\xEF", u'\u2170', "\xFA\x40"},
                    Class{"NecSelectedNotSign", "\xEE\xF9", u'\uFFE2', "\x81\xCA"},
                    Class{"NecRow13Because", "\x87\x9A", u'\u2235', "\x81\xE6"},
                    Class{"NecRow13ApproximatelyEqual", "\x87\x90", u'\u2252', "\x81\xE0"},
                    Class{"IbmNotSign", "\xFA\x54", u'\uFFE2', "\x81\xCA"},
                    Class{"IbmRomanOne", "\xFA\x4A", u'\u2160', "\x87\x54"},
                    Class{"IbmBecause", "\xFA\x5B", u'\u2235', "\x81\xE6"},
                    Class{"IbmStock", "\xFA\x58", u'\u3231', "\x87\x8A"},
                    // no character: the default character, the lead byte taking the byte after it
                    Class{"UnassignedPair", "\x85\x40", u'\u30FB', "\x81\x45", false},
                    Class{"UnassignedRowEB", "\xEB\x9F", u'\u30FB', "\x81\x45", false},
                    Class{"LeadBeforeBlank", "\x81\x20", u'\u30FB', "\x81\x45", false},
                    Class{"LeadBeforeLineFeed", "\x82\x0A", u'\u30FB', "\x81\x45", false},
                    Class{"LeadBeforeDelete", "\x82\x7F", u'\u30FB', "\x81\x45", false},
                    Class{"LeadBeforeFF", "\x82\xFF", u'\u30FB', "\x81\x45", false},
                    Class{"LeadAtTheEnd", "\x82", u'\u30FB', "\x81\x45", false}),
    [](const testing::TestParamInfo<Class>& tp) { return std::string(tp.param.what); });

// What has a form but no code of its own: the JIS forms that input methods
// on Linux type take the bytes of the CP932 character; what Windows would
// only approximate has no form.
TEST(Cp932, EncodeOnlyForms) {
    struct Case {
        char16_t unit;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {u'\u301C', "\x81\x60"},   {u'\u2212', "\x81\x7C"},   {u'\u2016', "\x81\x61"},
        {u'\u2014', "\x81\x5C"},   {u'\u203E', "\x7E"},       {u'\u00A5', "\x5C"},
        {u'\u00A2', "\x81\x91"},   {u'\u00A3', "\x81\x92"},   {u'\u00AC', "\x81\xCA"},
        {u'\u00E9', std::nullopt}, {u'\u00DF', std::nullopt}, {u'\u00AB', std::nullopt},
        {u'\u00B7', std::nullopt}, {u'\u20AC', std::nullopt}, {static_cast<char16_t>(0xD800), std::nullopt},
        {u'\uFFFD', std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.unit));
        EXPECT_EQ(Utf16ToCp932(std::u16string(1, c.unit)), c.bytes);
        char out[2];
        EXPECT_EQ(EncodeCp932(c.unit, out), c.bytes ? c.bytes->size() : 0u);
    }
}

// Every byte, and every lead byte before every byte, against the round trip
// of the table written from the published mapping.
TEST(Cp932, EveryCodeComesBackAsThePublishedTableSays) {
    const test::Cp932Windows windows = test::LoadCp932Windows(PELQ_TEST_DATA_DIR "/cp932_windows.txt");
    int characters = 0;
    for (unsigned b = 0; b < 0x100; ++b) {
        const std::string one(1, static_cast<char>(b));
        SCOPED_TRACE(b);
        if (windows.single[b]) {
            EXPECT_EQ(Cp932FirstChars(one, 1), one);
            EXPECT_TRUE(DecodeCp932At(one, 0).character);
            ++characters;
            continue;
        }
        EXPECT_TRUE(IsCp932LeadByte(static_cast<unsigned char>(b)));
        EXPECT_EQ(Cp932FirstChars(one, 1), "\x81\x45");  // a lead byte at the end
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const std::string two{static_cast<char>(b), static_cast<char>(trail)};
            const int back = windows.pair[b << 8 | trail];
            const std::string expected =
                back < 0 ? std::string("\x81\x45")
                         : std::string{static_cast<char>(back >> 8), static_cast<char>(back & 0xFF)};
            if (back >= 0) ++characters;
            ASSERT_EQ(Cp932FirstChars(two, 1), expected) << "code " << std::hex << (b << 8 | trail);
            ASSERT_EQ(Cp932ToUtf8(two).has_value(), back >= 0) << "code " << std::hex << (b << 8 | trail);
            ASSERT_EQ(Cp932LastChars("x" + two, 1), expected);
        }
    }
    // 256 single bytes less 60 lead bytes; 7,724 double-byte characters and
    // 1,880 user-defined ones.
    EXPECT_EQ(characters, 196 + 7724 + 1880);
}

// glibc's "CP932" is the base: the tables part from it only where Windows does.
TEST(Cp932, AgreesWithGlibcOutsideTheExplicitTables) {
    iconv_t decoder = iconv_open("UTF-16LE", "CP932");
    iconv_t encoder = iconv_open("CP932", "UTF-16LE");
    ASSERT_NE(decoder, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(encoder, reinterpret_cast<iconv_t>(-1));
    const auto convert = [](iconv_t cd, const std::string& in) -> std::optional<std::string> {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char out[8];
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        return std::string(out, sizeof out - outLeft);
    };
    std::vector<std::string> decodeDiffers;
    for (unsigned code = 0; code < 0x10000; ++code) {
        const unsigned lead = code >> 8;
        std::string bytes;
        if (lead == 0) {
            if (IsCp932LeadByte(static_cast<unsigned char>(code))) continue;
            bytes = std::string(1, static_cast<char>(code));
        } else {
            if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
            bytes = std::string{static_cast<char>(lead), static_cast<char>(code & 0xFF)};
        }
        const std::optional<std::string> glibc = convert(decoder, bytes);
        const Cp932Decoded ours = DecodeCp932At(bytes, 0);
        const std::string ourUnit{static_cast<char>(ours.unit & 0xFF), static_cast<char>(ours.unit >> 8)};
        if (glibc ? (!ours.character || *glibc != ourUnit) : ours.character) {
            char name[8];
            std::snprintf(name, sizeof name, "%X", code);
            decodeDiffers.push_back(name);
        }
    }
    EXPECT_EQ(decodeDiffers, (std::vector<std::string>{"80", "A0", "FD", "FE", "FF"}));

    std::vector<std::string> encodeDiffers;
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        const std::string in{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        const std::optional<std::string> glibc = convert(encoder, in);
        const std::optional<Bytes> ours = Utf16ToCp932(std::u16string(1, static_cast<char16_t>(unit)));
        if (glibc != ours) {
            char name[8];
            std::snprintf(name, sizeof name, "%04X", unit);
            encodeDiffers.push_back(name);
        }
    }
    EXPECT_EQ(encodeDiffers, (std::vector<std::string>{"0080", "F8F0", "F8F1", "F8F2", "F8F3"}));
    iconv_close(decoder);
    iconv_close(encoder);
}

// The cuts of the derivation and of the stored pass phrase.
TEST(Cp932, CutsTakeWholeCharactersInWindowsForm) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string first, last;
    };
    const std::string a = "\x82\xA0", i = "\x82\xA2";  // あ い
    const Case cases[] = {
        {"", 3, "", ""},
        {"abcdef", 3, "abc", "def"},
        {"ab", 5, "ab", "ab"},
        {a + i + "x", 2, a + i, i + "x"},
        {"\xB1" + a + "\xDF", 2, "\xB1" + a, a + "\xDF"},
        {"\xED\x40", 1, "\xFA\x5C", "\xFA\x5C"},
        {"\x87\x9A", 1, "\x81\xE6", "\x81\xE6"},
        {"\xFA\x54", 1, "\x81\xCA", "\x81\xCA"},
        {"\xFA\x4A", 1, "\x87\x54", "\x87\x54"},
        {"\xEE\xEF", 1, "\xFA\x40", "\xFA\x40"},
        {"\xEE\xE0\x8B\xB4", 2, "\xFB\xFC\x8B\xB4",
         "\xFB\xFC\x8B\xB4"},  // 髙橋 as the NEC-selected row has it
        {"ab\x81", 3, "ab\x81\x45", "ab\x81\x45"},
        {"ab\x81 c", 4,
         "ab\x81\x45"
         "c",
         "ab\x81\x45"
         "c"},
        {"ab\x81 c", 2, "ab",
         "\x81\x45"
         "c"},
        {"\x85\x40\x85", 5, "\x81\x45\x81\x45", "\x81\x45\x81\x45"},
        {"\x80\xA0\xFD\xFE\xFF", 5, "\x80\xA0\xFD\xFE\xFF", "\x80\xA0\xFD\xFE\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " " + std::to_string(c.count));
        EXPECT_EQ(Cp932FirstChars(c.text, c.count), c.first);
        EXPECT_EQ(Cp932LastChars(c.text, c.count), c.last);
    }
}

// The conversion for display and cell text: U+30FB where no character is,
// and no separator or line end after a cut ID lost.
TEST(Cp932, IllFormedCp932) {
    struct Case {
        std::string bytes;
        std::string lossy;
    };
    const Case cases[] = {
        {"a\x81", "a" + kMiddleDot},                     // lead byte at the end
        {"a\x81\nb", "a" + kMiddleDot + "\nb"},          // the line end survives
        {"x\x82,pw\r\n", "x" + kMiddleDot + ",pw\r\n"},  // and so does a separator
        {"\x82 abc", kMiddleDot + " abc"},
        {"\x85\x40x", kMiddleDot + "x"},                // unassigned pair: one character
        {"\x82\xFF", kMiddleDot + "\xEF\xA3\xB3"},      // FF cannot trail: U+F8F3 of its own
        {"\x81\x81\x81", "\xEF\xBC\x9D" + kMiddleDot},  // ＝ then a lone lead byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(Cp932ToUtf8(c.bytes), std::nullopt);
        EXPECT_EQ(Cp932ToUtf8Lossy(c.bytes), c.lossy);
    }
}

// The streaming conversion between CP932 and UTF-8 uses the same tables: a
// character cut between two pieces waits for its rest, what has no form or
// is no character stops it.
TEST(Cp932, ConversionUsesTheTables) {
    Conversion toCp932(kCp932Codeset, kUtf8Codeset);
    std::string out;
    std::string_view in = "a\xC2\x80\xEF\xA3\xB0\xE3\x81";  // a, U+0080, U+F8F0, the start of あ
    EXPECT_EQ(toCp932.Run(in, out), EINVAL);
    EXPECT_EQ(out, "a\x80\xA0");
    EXPECT_EQ(in, "\xE3\x81");
    std::string rest = std::string(in) + "\x82\xC3\xA9";  // あ, é
    in = rest;
    EXPECT_EQ(toCp932.Run(in, out), EILSEQ);
    EXPECT_EQ(out, "a\x80\xA0\x82\xA0");
    EXPECT_EQ(in, "\xC3\xA9");

    char small[2];
    in = "\xE3\x81\x82";
    const Conversion::Step full = toCp932.Convert(in, small, 1);
    EXPECT_EQ(full.stop, E2BIG);
    EXPECT_EQ(full.made, 0u);

    Conversion toUtf8(kUtf8Codeset, kCp932Codeset);
    out.clear();
    in = "\xED\x40\xFF\x82";
    EXPECT_EQ(toUtf8.Run(in, out), EINVAL);
    EXPECT_EQ(out, "\xE7\xBA\x8A\xEF\xA3\xB3");  // U+7E8A, U+F8F3
    in = "\x85\x40";
    EXPECT_EQ(toUtf8.Run(in, out), EILSEQ);
}

// A UTF-8 check independent of the code under test.
bool IsValidUtf8(const std::string& s) {
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    char* in = const_cast<char*>(s.data());
    std::size_t inLeft = s.size();
    std::string out(s.size() * 2 + 2, '\0');
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return rc != static_cast<std::size_t>(-1);
}

TEST(Cp932, LossyConversionsTakeAnyBytes) {
    std::mt19937 rng(932);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        for (int n = length(rng); n > 0; --n) bytes += static_cast<char>(byte(rng));
        SCOPED_TRACE(testing::PrintToString(bytes));

        const std::string utf8 = Cp932ToUtf8Lossy(bytes);
        ASSERT_TRUE(IsValidUtf8(utf8));
        if (const auto strict = Cp932ToUtf8(bytes)) {
            EXPECT_EQ(utf8, *strict);
        }

        const std::string cp932 = Utf8ToCp932Lossy(bytes);
        if (const auto strict = Utf8ToCp932(bytes)) {
            EXPECT_EQ(cp932, *strict);
        }
    }
}

// Sets LC_CTYPE for one test and puts the old one back.
class CtypeLocale {
public:
    explicit CtypeLocale(const char* name) : old_(std::setlocale(LC_CTYPE, nullptr)) {
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CtypeLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

TEST(Cp932, LocaleConversionsInUtf8Locale) {
    CtypeLocale locale("C.UTF-8");
    if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_EQ(LocaleToCp932("ID漢ｱ"), "ID\x8A\xBF\xB1");
    EXPECT_EQ(LocaleToCp932("😀"), std::nullopt);
    EXPECT_EQ(Cp932ToLocaleLossy("ID\x8A\xBF\xB1"), "ID漢ｱ");
    EXPECT_EQ(Cp932ToLocaleLossy("x\x81"), "x" + kMiddleDot);
}

TEST(Cp932, LocaleConversionsInAsciiLocale) {
    CtypeLocale locale("C");
    ASSERT_TRUE(locale.ok());
    EXPECT_EQ(LocaleToCp932("abc\\~"), "abc\\~");
    EXPECT_EQ(LocaleToCp932("\xE6\xBC\xA2"), std::nullopt);
    // Neither a kanji nor U+30FB has an ASCII form.
    EXPECT_EQ(Cp932ToLocaleLossy("a\x8A\xBF"
                                 "b\x81"),
              "a?b?");
}

TEST(Cp932, CharLengthAndCount) {
    EXPECT_EQ(Cp932CharCount(""), 0u);
    EXPECT_EQ(Cp932CharCount("abc"), 3u);
    EXPECT_EQ(Cp932CharCount("\x82\xA0\x82\xA2"), 2u);
    EXPECT_EQ(Cp932CharCount("\xB1\xB2"), 2u);  // half-width katakana: single bytes
    EXPECT_EQ(Cp932CharCount("a\x81"), 2u);     // a lone lead byte at the end counts
    EXPECT_EQ(Cp932CharCount("\x81\n"), 1u);    // by the simple split rule
}

}  // namespace
}  // namespace pelq
