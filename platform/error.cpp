#include "platform/error.h"

#include <cerrno>
#include <cstring>
#include <locale.h>
#include <utility>

#include "platform/i18n.h"

namespace pelq {
namespace {

struct Reason {
    int code;
    const char* text;  // the system's English text, translated by our catalogue
};

// The reasons a read or write of the ID list, an export or pass.ini can
// meet, worded for the people who issue passwords; in English, the system's
// own words. Any other reason is the system's.
constexpr Reason kReasons[] = {
    {ENOENT, N_("No such file or directory")},
    {EACCES, N_("Permission denied")},
    {EPERM, N_("Operation not permitted")},
    {EROFS, N_("Read-only file system")},
    {ENOSPC, N_("No space left on device")},
    {EDQUOT, N_("Disk quota exceeded")},
    {EFBIG, N_("File too large")},
    {EISDIR, N_("Is a directory")},
    {ENOTDIR, N_("Not a directory")},
    {EEXIST, N_("File exists")},
    {ENAMETOOLONG, N_("File name too long")},
    {ELOOP, N_("Too many levels of symbolic links")},
    {EMFILE, N_("Too many open files")},
    {ENFILE, N_("Too many open files in system")},
    {EIO, N_("Input/output error")},
    {ENOMEM, N_("Cannot allocate memory")},
    {EBUSY, N_("Device or resource busy")},
    {ETXTBSY, N_("Text file busy")},
    {EAGAIN, N_("Resource temporarily unavailable")},
    {ENOLCK, N_("No locks available")},
    {ENXIO, N_("No such device or address")},
    {ENODEV, N_("No such device")},
    {ESTALE, N_("Stale file handle")},
    {EILSEQ, N_("Invalid or incomplete multibyte or wide character")},
};

// The bracket around a reason, and the mark of a language our catalogue has.
constexpr const char* kWithReason = N_("{message} ({reason})");

// The system's own text for `code`: in the locale's language while our
// catalogue speaks it too, else in English (the C locale's), so that a
// message is never half in one language and half in another. Either way in
// UTF-8, as every message is, whatever the locale's encoding.
std::string SystemText(int code) {
    if (Translate(kWithReason) == kWithReason) {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
        if (c != locale_t{}) return ::strerror_l(code, c);
    } else if (const locale_t current = ::duplocale(LC_GLOBAL_LOCALE); current != locale_t{}) {
        if (const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", current); utf8 != locale_t{}) {
            std::string text = ::strerror_l(code, utf8);
            ::freelocale(utf8);
            return text;
        }
        ::freelocale(current);
    }
    char buf[256];
    // GNU strerror_r: returns the text, which may or may not be in buf.
    return strerror_r(code, buf, sizeof buf);
}

}  // namespace

std::string SystemReason(int code) {
    for (const Reason& reason : kReasons) {
        if (reason.code == code) return Translate(reason.text);
    }
    return SystemText(code);
}

namespace {

// The length of the well-formed UTF-8 character at the start of `text`
// (shortest form, no surrogate, at most U+10FFFF) and its code point; 0
// when there is none.
std::size_t Utf8CharAt(std::string_view text, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    std::size_t len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        len = 2;
        cp = b0 & 0x1f;
        min = 0x80;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        len = 3;
        cp = b0 & 0x0f;
        min = 0x800;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xc0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return len;
}

// Characters that reorder the text shown around them.
bool IsBidiControl(char32_t cp) {
    return cp == 0x061c || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8CharAt(text.substr(i), cp);
        if (len == 0 || cp < 0x20 || cp == 0x7f) {
            const auto c = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
            continue;
        }
        if ((cp >= 0x80 && cp <= 0x9f) || IsBidiControl(cp)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    return out;
}

SystemError::SystemError(std::string head, int code)
    : Error(Format(Translate(kWithReason), {{"message", head}, {"reason", SystemReason(code)}})),
      head_(std::move(head)),
      code_(code) {}

}  // namespace pelq
