#include "platform/cp932.h"

#include <cctype>
#include <clocale>
#include <iconv.h>
#include <optional>
#include <random>

#include <gtest/gtest.h>

namespace pelq {
namespace {

using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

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
    testing::Values(Pair{"empty", "", ""},
                    Pair{"half-width katakana", "ｱｲｳｰﾟ", "\xB1\xB2\xB3\xB0\xDF"},
                    Pair{"hiragana", "あい", "\x82\xA0\x82\xA2"},
                    Pair{"kanji", "漢字", "\x8A\xBF\x8E\x9A"},
                    Pair{"ideographic space", "\xE3\x80\x80", "\x81\x40"},
                    Pair{"trail byte 0x5C", "ソ表", "\x83\x5C\x95\x5C"},
                    Pair{"fullwidth tilde", "～", "\x81\x60"},
                    Pair{"NEC special row", "①", "\x87\x40"},
                    Pair{"mixed", "ID:ｱ漢a\\~", "ID:\xB1\x8A\xBF" "a\\~"}),
    [](const auto& p) {
        std::string name = p.param.what;
        for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A yen sign or overline typed on this side means the byte a Japanese
// Windows keyboard gives for it, as with the system's best-fit conversion;
// the way back stays ASCII.
TEST(Cp932, YenSignAndOverlineTakeTheirAsciiBytes) {
    EXPECT_EQ(Utf8ToCp932("\xC2\xA5" "1\xE2\x80\xBE"), "\\1~");
    EXPECT_EQ(Cp932ToUtf8("\\1~"), "\\1~");
}

TEST(Cp932, UnrepresentableCharacters) {
    struct Case {
        std::string utf8;
        std::string lossy;
    };
    const Case cases[] = {
        {"a😀b", "a?b"},          // outside the BMP
        {"한글", "??"},           // Hangul
        {"x€", "x?"},            // euro sign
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
        {"a\xFF" "b", "a?b"},
        {"\xC0\x80", "??"},              // overlong NUL: two stray bytes
        {"\xED\xA0\x80", "???"},         // a surrogate
        {"\xE3\x81" "A", "?A"},          // a sequence cut short inside the text
        {"A\xE3\x81", "A?"},             // and at its end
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
        {"\xE3\x81" "A", std::nullopt},
        {"\xF8\x88\x80\x80\x80", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(Utf8CharAt(c.utf8), c.cp);
    }
}

TEST(Cp932, IllFormedCp932) {
    struct Case {
        std::string bytes;
        std::string lossy;
    };
    const Case cases[] = {
        {"a\x81", "a" + kReplacement},                    // lead byte at the end
        {"a\x81\nb", "a" + kReplacement + "\nb"},         // the line end survives
        {"\x85\x40x", kReplacement + "x"},                // unassigned pair: one character
        {"\xFF\xFE", kReplacement + kReplacement},
        {"\x81\x81\x81", "\xEF\xBC\x9D" + kReplacement},  // ＝ then a lone lead byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(Cp932ToUtf8(c.bytes), std::nullopt);
        EXPECT_EQ(Cp932ToUtf8Lossy(c.bytes), c.lossy);
    }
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
    EXPECT_EQ(Cp932ToLocaleLossy("x\x81"), "x" + kReplacement);
}

TEST(Cp932, LocaleConversionsInAsciiLocale) {
    CtypeLocale locale("C");
    ASSERT_TRUE(locale.ok());
    EXPECT_EQ(LocaleToCp932("abc\\~"), "abc\\~");
    EXPECT_EQ(LocaleToCp932("\xE6\xBC\xA2"), std::nullopt);
    // Neither a kanji nor U+FFFD has an ASCII form.
    EXPECT_EQ(Cp932ToLocaleLossy("a\x8A\xBF" "b\x81"), "a?b?");
}

TEST(Cp932, CharLengthAndCount) {
    EXPECT_EQ(Cp932CharCount(""), 0u);
    EXPECT_EQ(Cp932CharCount("abc"), 3u);
    EXPECT_EQ(Cp932CharCount("\x82\xA0\x82\xA2"), 2u);
    EXPECT_EQ(Cp932CharCount("\xB1\xB2"), 2u);   // half-width katakana: single bytes
    EXPECT_EQ(Cp932CharCount("a\x81"), 2u);      // a lone lead byte at the end counts
    EXPECT_EQ(Cp932CharCount("\x81\n"), 1u);     // by the simple split rule
}

}  // namespace
}  // namespace pelq
