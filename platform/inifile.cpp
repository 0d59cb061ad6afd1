#include "platform/inifile.h"

#include <cstdint>
#include <limits>

#include "platform/error.h"
#include "platform/i18n.h"

namespace pelq {
namespace {

// One line of the text: its content [begin, textEnd) and its line end
// [textEnd, end), which is "\r\n", "\n" or, for a last line without one, empty.
struct Line {
    std::size_t begin;
    std::size_t textEnd;
    std::size_t end;
};

// The line that starts at `pos` (< text.size()).
Line LineAt(std::string_view text, std::size_t pos) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return {pos, text.size(), text.size()};
    const std::size_t textEnd = nl > pos && text[nl - 1] == '\r' ? nl - 1 : nl;
    return {pos, textEnd, nl + 1};
}

// Blanks never occur as the second byte of a CP932 character, so trimming
// byte by byte cannot split one.
constexpr bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

constexpr char FoldAscii(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII letters match in either case; a double-byte character only as it is,
// since its second byte may look like an ASCII letter.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t n = Cp932CharLength(a, i);
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;
};

Parsed ParseLine(std::string_view text) {
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';') return {};
    if (t.front() == '[') {
        // ']' can be the second byte of a double-byte character: go by characters.
        std::size_t i = 1;
        while (i < t.size() && t[i] != ']') i += Cp932CharLength(t, i);
        return {Kind::Section, Trim(t.substr(1, i - 1)), {}};
    }
    // '=' is never the second byte of a double-byte character.
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    return {Kind::Key, Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine{};
    Line lastLine{};         // last key line of the section, else its header
    std::string_view value;  // the key's raw value (trimmed, quotes still on)
};

// Only the first section of the name counts, and in it the first key. One
// pass over the text, keeping nothing per line: time and memory stay linear
// in the size of the file whatever its lines.
Location Find(std::string_view text, std::string_view section, std::string_view key) {
    Location loc;
    bool inside = false;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!inside) {
            // Outside the section only a header matters: go straight to the
            // next '[' and take its line if nothing but blanks comes before.
            const std::size_t bracket = text.find('[', pos);
            if (bracket == std::string_view::npos) break;
            const std::size_t nl = text.rfind('\n', bracket);
            const std::size_t start = nl == std::string_view::npos || nl < pos ? pos : nl + 1;
            if (!Trim(text.substr(start, bracket - start)).empty()) {
                pos = LineAt(text, start).end;
                continue;
            }
            pos = start;
        } else if (text[pos] == '\n' || text[pos] == '\r') {
            // Blank lines, as many as there are, in one step: on to the
            // line after the last line end of the run.
            std::size_t end = pos;
            while (end < text.size() && (text[end] == '\n' || text[end] == '\r')) ++end;
            if (end == text.size()) break;
            const std::size_t nl = text.rfind('\n', end - 1);
            if (nl != std::string_view::npos && nl >= pos) pos = nl + 1;
        }
        const Line line = LineAt(text, pos);
        pos = line.end;
        const Parsed p = ParseLine(text.substr(line.begin, line.textEnd - line.begin));
        if (p.kind == Kind::Section) {
            if (inside) break;
            if (NamesEqual(p.name, section)) {
                inside = loc.sectionFound = true;
                loc.lastLine = line;
            }
        } else if (inside && p.kind == Kind::Key) {
            loc.lastLine = line;
            if (NamesEqual(p.name, key)) {
                loc.keyFound = true;
                loc.keyLine = line;
                loc.value = p.value;
                break;
            }
        }
    }
    return loc;
}

constexpr bool IsQuote(char c) noexcept { return c == '"' || c == '\''; }

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back()) return v.substr(1, v.size() - 2);
    return v;
}

// What reading would strip: blanks at an end, or a matching pair of quotes.
bool NeedsQuotes(std::string_view v) {
    if (v.empty()) return false;
    return IsBlank(v.front()) || IsBlank(v.back()) ||
           (v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back());
}

int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<int> ParseInteger(std::string_view s) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // Up to 32 bits, taken as a signed int: 0xFFFFFFFF is -1.
        std::uint64_t v = 0;
        for (char c : s.substr(2)) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<std::uint64_t>(d);
            if (v > 0xFFFFFFFFu) return std::nullopt;
        }
        return static_cast<int>(static_cast<std::uint32_t>(v));
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        if (v > kLimit) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return std::nullopt;
    return static_cast<int>(v);
}

bool HoldsLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

std::optional<Bytes> IniText::ReadString(std::string_view section, std::string_view key) const {
    const Location loc = Find(content_, section, key);
    if (!loc.keyFound) return std::nullopt;
    return Bytes(Unquote(loc.value));
}

Bytes IniText::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    std::optional<Bytes> v = ReadString(section, key);
    return v ? std::move(*v) : Bytes(def);
}

int IniText::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const std::optional<Bytes> text = ReadString(section, key);
    if (!text) return def;
    return ParseInteger(*text).value_or(def);
}

bool IniText::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniText::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (HoldsLineBreakOrNul(section) || HoldsLineBreakOrNul(key) || HoldsLineBreakOrNul(value)) {
        throw Error(Format(_("cannot write the value of {key}: it holds a line break or a NUL character"),
                           {{"key", Cp932ToUtf8Lossy(key)}}));
    }
    Bytes line(key);
    line += '=';
    if (NeedsQuotes(value)) {
        line += '"';
        line += value;
        line += '"';
    } else {
        line += value;
    }

    const Location loc = Find(content_, section, key);
    if (loc.keyFound) {
        const Line& old = loc.keyLine;
        content_.replace(old.begin, old.textEnd - old.begin, line);
    } else if (loc.sectionFound) {
        const Line& after = loc.lastLine;
        Bytes insert = after.end == after.textEnd ? "\r\n" : "";  // last line had no line end
        insert += line;
        insert += "\r\n";
        content_.insert(after.end, insert);
    } else {
        if (!content_.empty() && content_.back() != '\n') content_ += "\r\n";
        content_ += '[';
        content_ += section;
        content_ += "]\r\n";
        content_ += line;
        content_ += "\r\n";
    }
}

void IniText::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniText::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace pelq
