#include "platform/cp932.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <langinfo.h>
#include <strings.h>

#include "platform/error.h"
#include "platform/i18n.h"

namespace pelq {
namespace {

std::optional<std::string> ConvertStrict(const char* to, const char* from, std::string_view in) {
    Conversion conv(to, from);
    std::string out;
    out.reserve(in.size() * 2);
    if (conv.Run(in, out) != 0) return std::nullopt;
    conv.Finish(out);
    return out;
}

// How many bytes form the undecodable character at the front of `in`.
using SkipFn = std::size_t (*)(std::string_view in);

// Converts `in`, putting `replacement` for each character that fails and
// going on after it. Every failure consumes at least one byte, so arbitrary
// input always ends.
std::string ConvertLossy(const char* to, const char* from, std::string_view in, std::string_view replacement,
                         SkipFn skip) {
    Conversion conv(to, from);
    std::string out;
    out.reserve(in.size() * 2);
    while (!in.empty()) {
        const int err = conv.Run(in, out);
        if (err == 0) break;
        out.append(replacement);
        // An incomplete character at the very end is one character.
        if (err != EILSEQ || in.empty()) break;
        in.remove_prefix(std::clamp<std::size_t>(skip(in), 1, in.size()));
    }
    conv.Finish(out);
    return out;
}

// What a UTF-8 lead byte asks of the bytes after it: the sequence's length
// and the range of its second byte (narrowed so that overlong forms,
// surrogates and values above U+10FFFF are ill-formed); 0 for a byte that
// cannot start a character.
struct Utf8Lead {
    std::size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
};

Utf8Lead Utf8LeadOf(unsigned char b0) noexcept {
    Utf8Lead lead;
    if (b0 < 0x80) {
        lead.length = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        lead.length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        lead.length = 3;
        if (b0 == 0xE0) lead.lo = 0xA0;
        if (b0 == 0xED) lead.hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        lead.length = 4;
        if (b0 == 0xF0) lead.lo = 0x90;
        if (b0 == 0xF4) lead.hi = 0x8F;
    }
    return lead;
}

// How many bytes at the front of `in` (not empty) belong to its first
// character: the whole of a well-formed one, else the longest start that
// could still have become a character (at least one byte).
std::size_t Utf8PrefixLength(std::string_view in, const Utf8Lead& lead) {
    if (lead.length <= 1) return 1;
    std::size_t i = 1;
    for (; i < lead.length && i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < (i == 1 ? lead.lo : 0x80) || b > (i == 1 ? lead.hi : 0xBF)) break;
    }
    return i;
}

// A whole, well-formed UTF-8 sequence (a character without a form in the
// target) is skipped as one; of an ill-formed one, its longest start that
// could still have become a character (at least one byte).
std::size_t Utf8SkipLength(std::string_view in) {
    return Utf8PrefixLength(in, Utf8LeadOf(static_cast<unsigned char>(in[0])));
}

constexpr bool IsCp932TrailByte(unsigned char b) noexcept {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

std::string LocaleCodeset() {
    const char* cs = nl_langinfo(CODESET);
    return cs != nullptr && *cs != '\0' ? cs : "ANSI_X3.4-1968";
}

bool IsUtf8Codeset(const std::string& cs) {
    return strcasecmp(cs.c_str(), "UTF-8") == 0 || strcasecmp(cs.c_str(), "UTF8") == 0;
}

// ---- Code page 932 as Windows converts it -------------------------------
//
// The tables start from glibc's "CP932", which agrees with Windows on every
// double-byte character, the duplicates and the user-defined rows F0-F9
// (U+E000-U+E757) included, and on which of two codes of one character is
// written. Where the two part, the explicit tables below decide.

// Single bytes that Windows decodes and glibc refuses: 80 is a control
// character, A0, FD, FE and FF stand for private-use code points.
struct SingleByte {
    unsigned char byte;
    char16_t unit;
};
constexpr SingleByte kWindowsSingleBytes[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

// What Windows puts in for bytes that are no character.
constexpr char16_t kDefaultUnit = 0x30FB;  // KATAKANA MIDDLE DOT, 81 45

// The JIS forms that take the bytes of their CP932 form, although Windows
// writes none of them (or only by approximation): Linux and Mac input
// methods type these where a Windows keyboard types the CP932 character.
struct Form {
    char16_t unit;
    std::uint16_t code;  // a byte, or lead << 8 | trail
};
constexpr Form kJisForms[] = {
    {0x00A2, 0x8191},  // CENT SIGN             (Windows types U+FFE0)
    {0x00A3, 0x8192},  // POUND SIGN            (U+FFE1)
    {0x00A5, 0x005C},  // YEN SIGN              (U+005C)
    {0x00AC, 0x81CA},  // NOT SIGN              (U+FFE2)
    {0x2014, 0x815C},  // EM DASH               (U+2015)
    {0x2016, 0x8161},  // DOUBLE VERTICAL LINE  (U+2225)
    {0x203E, 0x007E},  // OVERLINE              (U+007E)
    {0x2212, 0x817C},  // MINUS SIGN            (U+FF0D)
    {0x301C, 0x8160},  // WAVE DASH             (U+FF5E)
};

constexpr std::uint16_t kNoForm = 0xFFFF;

struct Cp932Tables {
    std::array<char16_t, 256> single{};         // units of the bytes that are no lead byte
    std::array<char16_t, 0x10000> pair{};       // [lead << 8 | trail]; 0: no character
    std::array<std::uint16_t, 0x10000> form{};  // [unit]: a byte, a pair, or kNoForm
};

// One character through iconv; false when iconv refuses it.
bool IconvOne(iconv_t cd, const char* in, std::size_t size, char* out, std::size_t room, std::size_t& made) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in);
    std::size_t inLeft = size;
    char* outPtr = out;
    std::size_t outLeft = room;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return false;
    made = room - outLeft;
    return true;
}

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            const int err = errno;
            throw SystemError(Format(_("cannot convert from {from} to {to}"), {{"from", from}, {"to", to}}),
                              err);
        }
    }
    ~IconvHandle() { iconv_close(cd_); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// The unit that glibc decodes `size` bytes to; 0 when it refuses them.
char16_t GlibcDecode(iconv_t cd, const char* in, std::size_t size) {
    unsigned char out[8];
    std::size_t made = 0;
    if (!IconvOne(cd, in, size, reinterpret_cast<char*>(out), sizeof out, made) || made != 2) return 0;
    return static_cast<char16_t>(out[0] | out[1] << 8);  // UTF-16LE
}

std::unique_ptr<Cp932Tables> BuildTables() {
    auto t = std::make_unique<Cp932Tables>();
    const IconvHandle decoder("UTF-16LE", kCp932Codeset);
    const IconvHandle encoder(kCp932Codeset, "UTF-16LE");

    for (unsigned b = 0; b < 0x100; ++b) {
        if (IsCp932LeadByte(static_cast<unsigned char>(b))) continue;
        const char c = static_cast<char>(b);
        t->single[b] = GlibcDecode(decoder.get(), &c, 1);
    }
    for (const SingleByte& s : kWindowsSingleBytes) t->single[s.byte] = s.unit;

    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            t->pair[lead << 8 | trail] = GlibcDecode(decoder.get(), pair, 2);
        }
    }

    // Each unit is written as the code it decodes from; a unit that two or
    // three codes decode to is written as glibc writes it, which is
    // Windows' choice of them.
    t->form.fill(kNoForm);
    std::array<bool, 0x10000> shared{};
    for (unsigned b = 0; b < 0x100; ++b) {
        if (IsCp932LeadByte(static_cast<unsigned char>(b))) continue;
        if (b == 0 || t->single[b] != 0) t->form[t->single[b]] = static_cast<std::uint16_t>(b);
    }
    for (unsigned code = 0x8140; code < 0x10000; ++code) {
        const char16_t unit = t->pair[code];
        if (unit == 0) continue;
        if (t->form[unit] == kNoForm) {
            t->form[unit] = static_cast<std::uint16_t>(code);
        } else {
            shared[unit] = true;
        }
    }
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        if (!shared[unit]) continue;
        const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        unsigned char out[4];
        std::size_t made = 0;
        if (IconvOne(encoder.get(), in, 2, reinterpret_cast<char*>(out), sizeof out, made) && made == 2 &&
            t->pair[static_cast<unsigned>(out[0]) << 8 | out[1]] == unit) {
            t->form[unit] = static_cast<std::uint16_t>(static_cast<unsigned>(out[0]) << 8 | out[1]);
        }
    }
    for (const Form& f : kJisForms) t->form[f.unit] = f.code;
    return t;
}

const Cp932Tables& Tables() {
    static const std::unique_ptr<Cp932Tables> tables = BuildTables();
    return *tables;
}

// UTF-8 of one unit into out[0..2]; its length.
std::size_t PutUtf8(char16_t unit, char* out) noexcept {
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<char>(0xC0 | unit >> 6);
        out[1] = static_cast<char>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | unit >> 12);
    out[1] = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return 3;
}

// The front of UTF-8 `in` (not empty) as CP932 into out[0..1]. What stops:
// EILSEQ for ill-formed UTF-8 or a character without a CP932 form, EINVAL
// for the start of a character at the end of `in`.
struct Utf8Step {
    std::size_t used = 0;  // UTF-8 bytes of the character
    std::size_t made = 0;  // CP932 bytes put
    int stop = 0;
};

Utf8Step Utf8CharToCp932(std::string_view in, char out[2]) {
    Utf8Step step;
    const Utf8Lead lead = Utf8LeadOf(static_cast<unsigned char>(in[0]));
    if (lead.length == 0) {
        step.stop = EILSEQ;
        return step;
    }
    const std::size_t prefix = Utf8PrefixLength(in, lead);
    if (prefix < lead.length) {
        step.stop = prefix == in.size() ? EINVAL : EILSEQ;
        return step;
    }
    const std::optional<char32_t> cp = Utf8CharAt(in);
    if (!cp || *cp > 0xFFFF || (step.made = EncodeCp932(static_cast<char16_t>(*cp), out)) == 0) {
        step.stop = EILSEQ;
        return step;
    }
    step.used = lead.length;
    return step;
}

bool SameCodeset(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

bool IsUtf8Name(const char* cs) { return SameCodeset(cs, "UTF-8") || SameCodeset(cs, "UTF8"); }

}  // namespace

Conversion::Conversion(const char* to, const char* from) {
    if (SameCodeset(to, kCp932Codeset) && IsUtf8Name(from)) {
        route_ = Route::Utf8ToCp932;
        return;
    }
    if (IsUtf8Name(to) && SameCodeset(from, kCp932Codeset)) {
        route_ = Route::Cp932ToUtf8;
        return;
    }
    cd_ = iconv_open(to, from);
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
        const int err = errno;
        throw SystemError(Format(_("cannot convert from {from} to {to}"), {{"from", from}, {"to", to}}), err);
    }
}

Conversion::~Conversion() {
    if (route_ == Route::Iconv) iconv_close(cd_);
}

Conversion::Step Conversion::Convert(std::string_view& in, char* out, std::size_t room) {
    if (route_ != Route::Iconv) {
        Step step;
        std::size_t used = 0;
        while (used < in.size()) {
            const auto b = static_cast<unsigned char>(in[used]);
            if (b < 0x80) {  // ASCII is the same on both sides
                if (step.made == room) {
                    step.stop = E2BIG;
                    break;
                }
                out[step.made++] = static_cast<char>(b);
                ++used;
                continue;
            }
            char buf[3];
            std::size_t n = 0;
            std::size_t length = 0;
            if (route_ == Route::Utf8ToCp932) {
                const Utf8Step u = Utf8CharToCp932(in.substr(used), buf);
                step.stop = u.stop;
                n = u.made;
                length = u.used;
            } else if (IsCp932LeadByte(b) && used + 1 == in.size()) {
                step.stop = EINVAL;
            } else {
                const Cp932Decoded d = DecodeCp932At(in, used);
                if (!d.character) step.stop = EILSEQ;
                n = PutUtf8(d.unit, buf);
                length = d.length;
            }
            if (step.stop != 0) break;
            if (room - step.made < n) {
                step.stop = E2BIG;
                break;
            }
            std::memcpy(out + step.made, buf, n);
            step.made += n;
            used += length;
        }
        in.remove_prefix(used);
        return step;
    }
    // iconv's prototype takes char** although it never writes the input.
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out;
    std::size_t outLeft = room;
    Step step;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) step.stop = errno;
    step.made = room - outLeft;
    in.remove_prefix(in.size() - inLeft);
    return step;
}

int Conversion::Run(std::string_view& in, std::string& out) {
    while (!in.empty()) {
        // iconv's cost per call is high beside its cost per byte: a buffer
        // of 1 KiB made a batch's export five times slower than this one.
        char buf[16 * 1024];
        const Step step = Convert(in, buf, sizeof buf);
        out.append(buf, step.made);
        if (step.stop != E2BIG) return step.stop;
    }
    return 0;
}

void Conversion::Finish(std::string& out) {
    if (route_ != Route::Iconv) return;  // no shift states
    char buf[64];
    char* outPtr = buf;
    std::size_t outLeft = sizeof buf;
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf, static_cast<std::size_t>(outPtr - buf));
}

std::optional<char32_t> Utf8CharAt(std::string_view in) {
    if (in.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(in[0]);
    const Utf8Lead lead = Utf8LeadOf(b0);
    if (lead.length == 0 || Utf8PrefixLength(in, lead) < lead.length) return std::nullopt;
    if (lead.length == 1) return b0;
    // The lead byte keeps 7 - length bits, every other byte 6.
    char32_t cp = b0 & (0x7Fu >> lead.length);
    for (std::size_t i = 1; i < lead.length; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(in[i]) & 0x3Fu);
    return cp;
}

Cp932Decoded DecodeCp932At(std::string_view text, std::size_t pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) return {b, 1, true};
    if (!IsCp932LeadByte(b)) return {Tables().single[b], 1, true};
    if (pos + 1 == text.size()) return {kDefaultUnit, 1, false};
    const char16_t unit =
        Tables().pair[static_cast<unsigned>(b) << 8 | static_cast<unsigned char>(text[pos + 1])];
    if (unit == 0) return {kDefaultUnit, 2, false};
    return {unit, 2, true};
}

std::size_t EncodeCp932(char16_t unit, char out[2]) {
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    const std::uint16_t code = Tables().form[unit];
    if (code == kNoForm) return 0;
    if (code < 0x100) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
}

std::u16string Cp932ToUtf16(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Cp932Decoded d = DecodeCp932At(bytes, i);
        units.push_back(d.unit);
        i += d.length;
    }
    return units;
}

std::optional<Bytes> Utf16ToCp932(std::u16string_view text) {
    Bytes out;
    out.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        char bytes[2];
        const std::size_t n = EncodeCp932(unit, bytes);
        if (n == 0) return std::nullopt;
        out.append(bytes, n);
    }
    return out;
}

namespace {

// Each character from text[pos] to the end, as it comes back from UTF-16.
// Every unit that decoding gives has a form, so nothing is lost.
void AppendRoundTrip(std::string_view text, std::size_t pos, std::size_t count, Bytes& out) {
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
        const Cp932Decoded d = DecodeCp932At(text, pos);
        char bytes[2];
        out.append(bytes, EncodeCp932(d.unit, bytes));
        pos += d.length;
    }
}

}  // namespace

Bytes Cp932FirstChars(std::string_view text, std::size_t count) {
    if (IsAsciiText(text)) return Bytes(text.substr(0, count));
    Bytes out;
    out.reserve(std::min(text.size(), count * 2));
    AppendRoundTrip(text, 0, count, out);
    return out;
}

Bytes Cp932LastChars(std::string_view text, std::size_t count) {
    if (IsAsciiText(text)) return Bytes(text.substr(text.size() - std::min(text.size(), count)));
    const std::size_t chars = Cp932CharCount(text);
    std::size_t pos = 0;
    for (std::size_t dropped = 0; dropped + count < chars; ++dropped) pos += Cp932CharLength(text, pos);
    Bytes out;
    out.reserve(std::min(text.size() - pos, count * 2));
    AppendRoundTrip(text, pos, count, out);
    return out;
}

namespace {

// UTF-8 to CP932; a character without a form (or the longest start of one)
// ends the conversion, or becomes '?' when `lossy`.
std::optional<Bytes> Utf8ToCp932Bytes(std::string_view utf8, bool lossy) {
    Bytes out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out.push_back(utf8[i++]);
            continue;
        }
        char bytes[2];
        const std::string_view rest = utf8.substr(i);
        const Utf8Step step = Utf8CharToCp932(rest, bytes);
        if (step.stop == 0) {
            out.append(bytes, step.made);
            i += step.used;
        } else if (lossy) {
            out.push_back('?');
            i += Utf8SkipLength(rest);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::optional<Bytes> Utf8ToCp932(std::string_view utf8) { return Utf8ToCp932Bytes(utf8, false); }

Bytes Utf8ToCp932Lossy(std::string_view utf8) { return *Utf8ToCp932Bytes(utf8, true); }

std::optional<std::string> Cp932ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const Cp932Decoded d = DecodeCp932At(bytes, i);
        if (!d.character) return std::nullopt;
        char buf[3];
        out.append(buf, PutUtf8(d.unit, buf));
        i += d.length;
    }
    return out;
}

std::string Cp932ToUtf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const Cp932Decoded d = DecodeCp932At(bytes, i);
        char buf[3];
        out.append(buf, PutUtf8(d.unit, buf));
        // A byte that cannot trail stays for its own character: the cell
        // may end there and a separator or line end follow.
        const bool keepNext =
            !d.character && d.length == 2 && !IsCp932TrailByte(static_cast<unsigned char>(bytes[i + 1]));
        i += keepNext ? 1 : d.length;
    }
    return out;
}

std::optional<Bytes> LocaleToCp932(std::string_view text) {
    const std::string cs = LocaleCodeset();
    if (IsUtf8Codeset(cs)) return Utf8ToCp932(text);
    const std::optional<std::string> utf8 = ConvertStrict(kUtf8Codeset, cs.c_str(), text);
    if (!utf8) return std::nullopt;
    return Utf8ToCp932(*utf8);
}

std::string Cp932ToLocaleLossy(std::string_view bytes) { return Utf8ToLocaleLossy(Cp932ToUtf8Lossy(bytes)); }

std::string Utf8ToLocaleLossy(std::string_view utf8) {
    const std::string cs = LocaleCodeset();
    if (IsUtf8Codeset(cs)) return std::string(utf8);
    try {
        return ConvertLossy(cs.c_str(), kUtf8Codeset, utf8, "?", Utf8SkipLength);
    } catch (const Error&) {
        return std::string(utf8);  // a codeset iconv does not know: UTF-8 is the best guess
    }
}

std::string LocaleToUtf8Lossy(std::string_view text) {
    const std::string cs = LocaleCodeset();
    if (IsUtf8Codeset(cs)) return std::string(text);
    // A locale codeset names one byte per byte-or-more character; skipping a
    // single byte after a failure always moves on.
    try {
        return ConvertLossy(kUtf8Codeset, cs.c_str(), text, "\xEF\xBF\xBD",
                            [](std::string_view) -> std::size_t { return 1; });
    } catch (const Error&) {
        return std::string(text);
    }
}

}  // namespace pelq
