#pragma once
// CP932 (Windows Shift-JIS) helpers.
//
// Inside the core every text is a CP932 byte string held in std::string
// (see pelq::Bytes). The conversions below are for the edges only: terminal
// arguments and output, widget texts, file names. They use glibc iconv.
#include <cstddef>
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

// A conversion between two encodings (glibc iconv) for text that may arrive
// in pieces: a character cut off at the end of one piece is taken up with
// the next. A conversion carries state, so it belongs to one thread at a time.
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
    iconv_t cd_;
};

// The code point of the well-formed UTF-8 character at the front of `in`;
// nullopt when the bytes there are ill-formed or end inside a character.
std::optional<char32_t> Utf8CharAt(std::string_view in);

// UTF-8 -> CP932. nullopt when some character has no CP932 form
// (or the input is not valid UTF-8).
std::optional<Bytes> Utf8ToCp932(std::string_view utf8);

// UTF-8 -> CP932, each character without a CP932 form becomes '?'.
Bytes Utf8ToCp932Lossy(std::string_view utf8);

// CP932 -> UTF-8. nullopt when the bytes are not well-formed CP932.
std::optional<std::string> Cp932ToUtf8(std::string_view bytes);

// CP932 -> UTF-8 for display: bytes that do not decode become U+FFFD.
std::string Cp932ToUtf8Lossy(std::string_view bytes);

// The same between CP932 and the encoding of the current C locale
// (LC_CTYPE, as set by setlocale(LC_ALL, "") in the front end).
std::optional<Bytes> LocaleToCp932(std::string_view text);
std::string Cp932ToLocaleLossy(std::string_view bytes);

// Between UTF-8 and the locale's encoding, for messages and names shown to
// the user: what does not convert becomes '?' (U+FFFD toward UTF-8); a
// codeset iconv does not know leaves the text unchanged.
std::string Utf8ToLocaleLossy(std::string_view utf8);
std::string LocaleToUtf8Lossy(std::string_view text);

}  // namespace pelq
