/*
 * Finds translations of messages, fills in their named parts, and converts text between UTF-8 and
 * the locale's encoding. UseMessageCatalogue checks a catalogue's tables once and then stores it
 * in the process-wide Loaded(); Translate searches that by bisection and turns to gettext when it
 * finds nothing there. The conversions at the end ask for the current locale's codeset on each
 * call, so they depend on setlocale having run. They share the strict UTF-8 decoder and the
 * encoder above.
 */
#include "platform/i18n.h"

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <libintl.h>

#include "platform/exepath.h"

#ifndef PELQ_LOCALE_DIR_FROM_BIN
#error "PELQ_LOCALE_DIR_FROM_BIN must give the catalogue folder relative to the executable's"
#endif

namespace pelq {
namespace {

bool LocaleIsUtf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The well-formed UTF-8 character at the front of `in` (no overlong form,
// no surrogate, nothing beyond U+10FFFF): its code point and length.
bool DecodeUtf8(std::string_view in, char32_t& cp, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    // `in` must not be empty; the caller's loop condition sees to that.
    const unsigned char b = byte(0);
    // The smallest code point that needs the chosen length; a result below it is an overlong form.
    char32_t min = 0;
    if (b < 0x80) {
        cp = b;
        length = 1;
        return true;
    } else if (b >= 0xC2 && b <= 0xDF) {
        cp = b & 0x1Fu;
        length = 2;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        cp = b & 0x0Fu;
        length = 3;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        cp = b & 0x07u;
        length = 4;
        min = 0x10000;
    } else {
        return false;
    }
    if (in.size() < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return false;
        // Each continuation byte adds six bits: E3 81 82 gives 0x3, then 0xC1, then 0x3042.
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    // E0 80 AF passes the byte checks but yields 0x2F, below the 0x800 that three bytes require,
    // so it is refused here.
    return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Does not check `cp`: a surrogate or a value beyond U+10FFFF would be encoded as it stands.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendHex(std::string& out, char32_t value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Highest digit first, with leading zeros kept: 0xE9 in 4 digits uses shifts 12, 8, 4, 0 and
    // gives "00e9".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// A compiled catalogue in memory: the originals, sorted as msgfmt sorts
// them (by their bytes), and their translations, each a (length, offset)
// pair of 32-bit words; every string ends in a NUL.
struct MoCatalogue {
    std::string_view bytes;
    std::uint32_t count = 0;
    std::uint32_t originals = 0;
    std::uint32_t translations = 0;
    bool swapped = false;

    // Makes no bounds check: four bytes must exist at `at`. The copy through memcpy allows any
    // alignment, since the view may start anywhere.
    std::uint32_t Word(std::size_t at) const {
        std::uint32_t w = 0;
        std::memcpy(&w, bytes.data() + at, sizeof w);
        return swapped ? __builtin_bswap32(w) : w;
    }
    // The string of entry `i` of the table at `table`; empty view when it
    // lies outside the bytes or does not end in a NUL.
    std::string_view String(std::uint32_t table, std::uint32_t i) const {
        const std::size_t entry = std::size_t{table} + 8 * std::size_t{i};
        const std::size_t length = Word(entry);
        const std::size_t offset = Word(entry + 4);
        // The subtraction comes after the offset test, so it cannot wrap, and >= leaves room for
        // the NUL. In 100 bytes, offset 90 allows length 9 with its NUL at 99; length 10 is
        // refused.
        if (offset > bytes.size() || length >= bytes.size() - offset || bytes[offset + length] != '\0')
            return {};
        return bytes.substr(offset, length);
    }
    // Bisection needs the originals in strictly rising byte order, which UseMessageCatalogue
    // checks before storing a catalogue. The result points into the caller's bytes and serves as a
    // C string because String() insists on the closing NUL.
    const char* Find(const char* msgid) const {
        const std::string_view key(msgid);
        std::uint32_t lo = 0, hi = count;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            const std::string_view original = String(originals, mid);
            if (original == key) return String(translations, mid).data();
            if (original < key) lo = mid + 1;
            else hi = mid;
        }
        return nullptr;
    }
};

MoCatalogue& Loaded() {
    static MoCatalogue catalogue;
    return catalogue;
}

}  // namespace

bool UseMessageCatalogue(std::string_view mo) {
    MoCatalogue c;
    c.bytes = mo;
    if (mo.empty()) {
        Loaded() = c;
        return true;
    }
    // The header words read below end at byte 20: the last starts at 16 and takes four.
    if (mo.size() < 20) return false;
    const std::uint32_t magic = c.Word(0);
    if (magic != 0x950412de) {
        // The same magic with its bytes reversed means the file has the other byte order; from
        // here on Word() turns every value round.
        c.swapped = true;
        if (c.Word(0) != 0x950412de) return false;
    }
    c.count = c.Word(8);
    c.originals = c.Word(12);
    c.translations = c.Word(16);
    for (const std::uint32_t table : {c.originals, c.translations}) {
        // Dividing the space left avoids an overflow in 8 * count. With 100 bytes and a table at
        // 28, 72 / 8 allows 9 entries; a count of 10 is refused.
        if (table > mo.size() || (mo.size() - table) / 8 < c.count) return false;
    }
    for (std::uint32_t i = 0; i < c.count; ++i) {
        // Only the header may be empty; every string must lie inside and end.
        if (i > 0 &&
            (c.String(c.originals, i).empty() || c.String(c.originals, i - 1) >= c.String(c.originals, i)))
            return false;
        const std::size_t entry = std::size_t{c.translations} + 8 * std::size_t{i};
        // String() returns an empty view both for a bad entry and for an empty translation; a
        // stored length other than 0 tells that the entry is bad.
        if (c.String(c.translations, i).empty() && c.Word(entry) != 0) return false;
    }
    Loaded() = c;
    return true;
}

const char* Translate(const char* msgid) {
    // The empty msgid is the catalogue's header, never a message.
    if (msgid == nullptr || *msgid == '\0') return msgid;
    if (const MoCatalogue& loaded = Loaded(); loaded.count > 0) {
        // An entry left untranslated is empty, so it falls through to gettext instead of showing a
        // blank message.
        if (const char* found = loaded.Find(msgid); found != nullptr && *found != '\0') return found;
    }
    return ::dgettext(kTextDomain, msgid);
}

// gettext may return its argument, here the bytes of a temporary; the returned std::string copies
// them before the temporary goes.
std::string Translate(std::string_view msgid) { return Translate(std::string(msgid).c_str()); }

std::string Format(std::string_view text, std::initializer_list<Placeholder> values) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const Placeholder* found = nullptr;
        for (const Placeholder& p : values) {
            // No break, so the last of two values with the same name wins.
            if (p.name == name) found = &p;
        }
        if (found != nullptr) {
            out.append(found->value);
            i = close + 1;
        } else {
            // Only the brace is copied and the scan resumes right after it, so a real name further
            // on is still found: in "{x {file}" the first brace stays and {file} is replaced.
            out += '{';
            i = open + 1;
        }
    }
    out.append(text.substr(i));
    return out;
}

std::filesystem::path MessageCatalogueDir() {
    try {
        return (ExecutableDir() / PELQ_LOCALE_DIR_FROM_BIN).lexically_normal();
    } catch (const std::exception&) {
        return {};  // no /proc: the system's default folder stays
    }
}

void BindMessageCatalogue() {
    const std::filesystem::path dir = MessageCatalogueDir();
    if (!dir.empty()) ::bindtextdomain(kTextDomain, dir.c_str());
    ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

void UseJapaneseMessages() {
    ::setenv("LANGUAGE", "ja", 1);
    // gettext passes over LANGUAGE when the messages' locale is exactly "C"
    // (or "POSIX"); C.UTF-8 is the same locale under another name.
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0) {
        // The second spelling is for systems without the first; if both fail, setlocale leaves the
        // locale unchanged.
        if (std::setlocale(LC_MESSAGES, "C.UTF-8") == nullptr) std::setlocale(LC_MESSAGES, "C.utf8");
    }
    BindMessageCatalogue();
}

std::string Utf8ToTerminal(std::string_view utf8) {
    const bool utf8Locale = LocaleIsUtf8();
    std::string out;
    out.reserve(utf8.size());
    std::mbstate_t state{};
    char buf[MB_LEN_MAX];
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        std::size_t length = 0;
        if (!DecodeUtf8(utf8.substr(i), cp, length)) {
            out += "\\x";
            AppendHex(out, static_cast<unsigned char>(utf8[i]), 2);
            // Moves on by one byte only, so a valid character right after a broken one is not
            // swallowed.
            ++i;
            continue;
        }
        if (utf8Locale) {
            out.append(utf8.substr(i, length));
        } else if (const std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(cp), &state);
                   n != static_cast<std::size_t>(-1)) {
            out.append(buf, n);
        } else {
            // After a failed conversion the shift state is unspecified, so the next character must
            // start from a fresh one.
            state = std::mbstate_t{};
            out += cp > 0xFFFF ? "\\U" : "\\u";
            AppendHex(out, cp, cp > 0xFFFF ? 8 : 4);
        }
        i += length;
    }
    if (!utf8Locale) {
        // A stateful encoding returns to its initial shift state.
        const std::size_t n = std::wcrtomb(buf, L'\0', &state);
        // Converting the NUL writes any shift sequence and then the NUL itself; n - 1 keeps the
        // sequence alone, and n == 1 means there was none.
        if (n != static_cast<std::size_t>(-1) && n > 1) out.append(buf, n - 1);
    }
    return out;
}

std::string LocaleToMessage(std::string_view text) {
    if (LocaleIsUtf8()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        // -1 is an invalid sequence, -2 one cut off by the end of the text; either way one raw
        // byte is kept and decoding restarts after it.
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            out += text[i];
            ++i;
            state = std::mbstate_t{};
        } else {
            AppendUtf8(out, static_cast<char32_t>(wc));
            // mbrtowc reports 0 for a NUL character, which still takes up a byte; adding 0 would
            // loop forever.
            i += n == 0 ? 1 : n;
        }
    }
    return out;
}

}  // namespace pelq
