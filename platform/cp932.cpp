#include "platform/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include "platform/error.h"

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
std::string ConvertLossy(const char* to, const char* from, std::string_view in,
                         std::string_view replacement, SkipFn skip) {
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

// A lead byte takes its trail byte along only when that byte could trail;
// otherwise the next byte (a line end, say) is kept for its own character.
std::size_t Cp932SkipLength(std::string_view in) {
    if (in.size() >= 2 && IsCp932LeadByte(static_cast<unsigned char>(in[0])) &&
        IsCp932TrailByte(static_cast<unsigned char>(in[1]))) {
        return 2;
    }
    return 1;
}

std::string LocaleCodeset() {
    const char* cs = nl_langinfo(CODESET);
    return cs != nullptr && *cs != '\0' ? cs : "ANSI_X3.4-1968";
}

bool IsUtf8Codeset(const std::string& cs) {
    return strcasecmp(cs.c_str(), "UTF-8") == 0 || strcasecmp(cs.c_str(), "UTF8") == 0;
}

}  // namespace

Conversion::Conversion(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
        const int err = errno;
        throw SystemError(std::string("文字コード変換 ") + from + " → " + to + " を使えません", err);
    }
}

Conversion::~Conversion() { iconv_close(cd_); }

Conversion::Step Conversion::Convert(std::string_view& in, char* out, std::size_t room) {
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
    for (std::size_t i = 1; i < lead.length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(in[i]) & 0x3Fu);
    return cp;
}

std::optional<Bytes> Utf8ToCp932(std::string_view utf8) {
    return ConvertStrict(kCp932Codeset, kUtf8Codeset, utf8);
}

Bytes Utf8ToCp932Lossy(std::string_view utf8) {
    return ConvertLossy(kCp932Codeset, kUtf8Codeset, utf8, "?", Utf8SkipLength);
}

std::optional<std::string> Cp932ToUtf8(std::string_view bytes) {
    return ConvertStrict(kUtf8Codeset, kCp932Codeset, bytes);
}

std::string Cp932ToUtf8Lossy(std::string_view bytes) {
    return ConvertLossy(kUtf8Codeset, kCp932Codeset, bytes, "\xEF\xBF\xBD", Cp932SkipLength);
}

std::optional<Bytes> LocaleToCp932(std::string_view text) {
    const std::string cs = LocaleCodeset();
    if (IsUtf8Codeset(cs)) return Utf8ToCp932(text);
    return ConvertStrict(kCp932Codeset, cs.c_str(), text);
}

std::string Cp932ToLocaleLossy(std::string_view bytes) {
    return Utf8ToLocaleLossy(Cp932ToUtf8Lossy(bytes));
}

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
