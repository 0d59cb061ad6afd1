#pragma once
// CP932 (Windows Shift-JIS) helpers.
//
// Inside the core every text is a CP932 byte string held in std::string
// (see pelq::Bytes). The conversions below are for the edges (terminal
// arguments and output, widget texts, the clipboard, UTF-8 lists, file names)
// and for the character cuts of the derivation and of the stored pass phrase.
// Every conversion that has CP932 on one side goes through one pair of tables
// that converts as Windows does for code page 932 (MultiByteToWideChar and
// WideCharToMultiByte with default flags): glibc's "CP932" tables, with the
// few places where glibc and Windows part fixed by explicit tables in
// cp932.cpp. Other encodings (the locale's) use glibc iconv.
#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>

namespace pelq {

// A CP932 byte string. Named only to say what the bytes mean.
using Bytes = std::string;

// Bytes of 0x20 or less: blanks and control characters. No CP932 trail byte
// is among them, so trimming them byte by byte never splits a character.
constexpr bool IsBlankByte(unsigned char b) noexcept { return b <= 0x20; }

// Only bytes below 0x80: each is its own character, the same in CP932 as in
// ASCII, and comes back from UTF-16 as it is, so such text needs no table.
constexpr bool IsAsciiText(std::string_view text) noexcept {
    unsigned char high = 0;
    for (const char c : text) high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

// `text` without the blank and control bytes at both of its ends.
constexpr std::string_view TrimBlankBytes(std::string_view text) noexcept {
    while (!text.empty() && IsBlankByte(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && IsBlankByte(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// 0x81-0x9F and 0xE0-0xFC start a double-byte character.
constexpr bool IsCp932LeadByte(unsigned char b) noexcept {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Length in bytes of the character that starts at text[pos]: 2 for a lead
// byte that has a byte after it, else 1. Ill-formed input (a lead byte before
// a byte that cannot trail, a lead byte at the end) is still split this way,
// so every byte belongs to exactly one character and nothing is dropped.
// Windows splits code page 932 the same way when it converts.
constexpr std::size_t Cp932CharLength(std::string_view text, std::size_t pos) noexcept {
    return IsCp932LeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// Number of characters by the rule above.
constexpr std::size_t Cp932CharCount(std::string_view text) noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += Cp932CharLength(text, i)) ++n;
    return n;
}

// The names iconv knows the two encodings by.
inline constexpr const char* kCp932Codeset = "CP932";
inline constexpr const char* kUtf8Codeset = "UTF-8";

// A conversion between two encodings for text that may arrive in pieces: a
// character cut off at the end of one piece is taken up with the next.
// Between CP932 and UTF-8 (either way) it uses the tables of this file and
// refuses what has no form in the target or is no character (no default
// character is put in); every other pair is glibc iconv. A conversion
// carries state, so it belongs to one thread at a time.
class Conversion {
public:
    // Throws SystemError when iconv does not know the pair.
    Conversion(const char* to, const char* from);
    ~Conversion();
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    struct Step {
        std::size_t made = 0;  // bytes written to the output
        // 0: all of the input was converted; E2BIG: the output is full;
        // EILSEQ: the front of the input is invalid or has no form in the
        // target; EINVAL: the input ends inside a character.
        int stop = 0;
    };
    // Converts from the front of `in` into [out, out + room) as far as both
    // go, and moves `in` past what was consumed.
    Step Convert(std::string_view& in, char* out, std::size_t room);

    // The same, appending to `out` until the input is used up or stops;
    // returns the errno that stopped it (0 when all was converted).
    int Run(std::string_view& in, std::string& out);

    // Ends the output (stateful encodings return to their initial shift state).
    void Finish(std::string& out);

private:
    enum class Route { Iconv, Utf8ToCp932, Cp932ToUtf8 };
    Route route_ = Route::Iconv;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// The code point of the well-formed UTF-8 character at the front of `in`;
// nullopt when the bytes there are ill-formed or end inside a character.
std::optional<char32_t> Utf8CharAt(std::string_view in);

// Code page 932 as Windows converts it, one character at a time.
//
// Decoding takes every byte string. A character is one byte, or a lead byte
// and the byte after it (Cp932CharLength). Each decodes to one UTF-16 unit:
// a character that the code page encodes twice (the NEC-selected IBM
// extensions ED/EE, the NEC row-13 duplicates of row 81, the IBM duplicates
// in FA) to its one code point; the single bytes 80, A0, FD, FE and FF to
// U+0080, U+F8F0, U+F8F1, U+F8F2 and U+F8F3; a lead byte before a byte that
// cannot follow it, a lead byte at the end and an unassigned pair (85 40) to
// U+30FB KATAKANA MIDDLE DOT, the code page's default character.
//
// Encoding gives each code point Windows' form (the IBM extensions in FA-FC,
// NEC row 13 for the circled numbers and the roman numerals, row 81 for
// what it shares with NEC row 13). The JIS forms that input methods on Linux
// type where a Windows keyboard types the CP932 form (U+301C WAVE DASH,
// U+2212 MINUS SIGN, U+2016, U+2014, U+203E, U+00A5, U+00A2, U+00A3, U+00AC)
// take the bytes of that CP932 form, so that the same keys give the same
// bytes on both systems. Characters that Windows would only approximate
// (é, ß, «) have no form.
struct Cp932Decoded {
    char16_t unit = 0;        // the UTF-16 unit
    std::uint8_t length = 0;  // bytes of the text it comes from, 1 or 2
    bool character = false;   // false: no character there (U+30FB put in)
};
// The character at text[pos] (pos < text.size()).
Cp932Decoded DecodeCp932At(std::string_view text, std::size_t pos);

// CP932 bytes of one UTF-16 unit: 1 or 2 bytes in out[0..], their number;
// 0 when the unit has no form (a surrogate half among them).
std::size_t EncodeCp932(char16_t unit, char out[2]);

// The whole text, decoded as above (every byte string decodes).
std::u16string Cp932ToUtf16(std::string_view bytes);
// nullopt when some unit has no CP932 form.
std::optional<Bytes> Utf16ToCp932(std::u16string_view text);

// The character cuts of the derivation and of the stored pass phrase: the
// text converted to UTF-16 as above, its first (last) `count` units taken
// and converted back. Each unit is one character, so this is the text's
// first (last) `count` characters in Windows' form; text without a byte of
// 0x80 or more comes out as it went in.
Bytes Cp932FirstChars(std::string_view text, std::size_t count);
Bytes Cp932LastChars(std::string_view text, std::size_t count);

// UTF-8 -> CP932. nullopt when some character has no CP932 form
// (or the input is not valid UTF-8).
std::optional<Bytes> Utf8ToCp932(std::string_view utf8);

// UTF-8 -> CP932, each character without a CP932 form becomes '?'.
Bytes Utf8ToCp932Lossy(std::string_view utf8);

// CP932 -> UTF-8. nullopt when some bytes are no character (where Windows
// would put in its default character).
std::optional<std::string> Cp932ToUtf8(std::string_view bytes);

// CP932 -> UTF-8 for display and for text made of cells (the grid, the
// clipboard, a UTF-8 export): what is no character shows as U+30FB, as in
// Cp932ToUtf16, but a lead byte before a byte that cannot follow it (a
// blank, a separator, a line end) shows as U+30FB alone and leaves that
// byte to show, so that no separator or line end after a cut ID is lost.
std::string Cp932ToUtf8Lossy(std::string_view bytes);

// The same between CP932 and the encoding of the current C locale
// (LC_CTYPE, as set by setlocale(LC_ALL, "") in the front end), by way of
// UTF-8.
std::optional<Bytes> LocaleToCp932(std::string_view text);
std::string Cp932ToLocaleLossy(std::string_view bytes);

// Between UTF-8 and the locale's encoding, for messages and names shown to
// the user: what does not convert becomes '?' (U+FFFD toward UTF-8); a
// codeset iconv does not know leaves the text unchanged.
std::string Utf8ToLocaleLossy(std::string_view utf8);
std::string LocaleToUtf8Lossy(std::string_view text);

}  // namespace pelq
