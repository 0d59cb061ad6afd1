// The settings file reader and writer over arbitrary file bytes.
//
// Reading: ReadSettingsFile of any file agrees with the key table read
// through IniText (defaults, ranges, the pass value decoded or the read
// failing as a whole), and IniText's integers agree with a plain reading of
// the number rules.
// Writing: a record applied to any old content reads back as the same record
// apart from what reading maps (the ranges; the pass phrase cut to 33
// characters and trimmed), a second apply changes nothing, other keys read as
// before, every line that is not one of the ten settings stays byte for byte
// (read plainly, not through IniText), and an E3 holding CR, LF or NUL is
// refused. A plain key write
// reads back exactly and leaves every other key as it read.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_util.h"
#include "platform/cp932.h"
#include "platform/error.h"
#include "platform/inifile.h"
#include "settings/settings_file.h"

namespace {

namespace fs = std::filesystem;
using pelq::PassSettings;
using pelq::fuzz::Escaped;

constexpr std::string_view kSec = pelq::kSettingsSection;

// A private folder for the few inputs that go through real files: below
// PELQ_FUZZ_TMPDIR (set by tests/fuzz/run, which removes it), else on a RAM
// file system where there is one, so that fsync costs nothing.
const fs::path& WorkDir() {
    static const fs::path dir = [] {
        std::error_code ec;
        fs::path base = fs::temp_directory_path();
        if (const char* given = std::getenv("PELQ_FUZZ_TMPDIR"); given != nullptr && *given != '\0') {
            base = given;
        } else if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) {
            base = "/dev/shm";
        }
        std::string tmpl = (base / "pelq_fuzz_settings_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(WorkDir(), ignored);
        });
        return fs::path(tmpl);
    }();
    return dir;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// "0x"/"0X" and hex digits (more than two characters), up to 32 bits taken
// as signed; else an optionally signed decimal within int.
std::optional<int> ReferenceInteger(std::string_view s) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::string_view digits = s.substr(2);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return std::nullopt;
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        if (digits.size() > 8) return std::nullopt;
        const auto v = static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16));
        return static_cast<int>(v);
    }
    std::string_view digits = s;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 10) return std::nullopt;
    long long v = std::stoll(std::string(digits));
    if (negative) v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

// The key table, read through IniText. nullopt: the pass value is undecodable.
std::optional<PassSettings> Expected(const pelq::IniText& ini) {
    PassSettings s;
    try {
        s.pass = pelq::DecodePassPhrase(ini.ReadString(kSec, "pass", ""));
    } catch (const pelq::Error&) {
        return std::nullopt;
    }
    s.len = std::clamp(ini.ReadInteger(kSec, "len", 8), 2, 30);
    const int quote = ini.ReadInteger(kSec, "quote", 1);
    s.quote = quote == 2 || quote == 3 ? static_cast<pelq::QuoteMode>(quote) : pelq::QuoteMode::NoQuote;
    const int r = ini.ReadInteger(kSec, "r", 1);
    s.r = r == 2 || r == 3 ? static_cast<pelq::CharMode>(r) : pelq::CharMode::Original;
    s.C1 = ini.ReadBool(kSec, "C1", false);
    s.C21 = ini.ReadBool(kSec, "C21", true);
    s.C22 = ini.ReadBool(kSec, "C22", false);
    s.C23 = ini.ReadBool(kSec, "C23", true);
    s.C24 = ini.ReadBool(kSec, "C24", false);
    s.E3 = ini.ReadString(kSec, "E3", pelq::kDefaultE3);
    return s;
}

std::string Describe(const PassSettings& s) {
    return "pass=" + Escaped(s.pass) + " len=" + std::to_string(s.len) +
           " quote=" + std::to_string(static_cast<int>(s.quote)) +
           " r=" + std::to_string(static_cast<int>(s.r)) + " C=" + std::to_string(s.C1) +
           std::to_string(s.C21) + std::to_string(s.C22) + std::to_string(s.C23) + std::to_string(s.C24) +
           " E3=" + Escaped(s.E3);
}

bool HoldsLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Keys that no settings write touches, to see that writes leave them alone.
struct Probe {
    std::string_view section;
    std::string_view key;
};
constexpr Probe kProbes[] = {{kSec, "note"}, {"Other", "pass"}, {"Other", "len"}, {"", "E3"}};

void CheckRead(const std::string& content, bool viaFile) {
    const pelq::IniText ini(content);
    for (const std::string_view key : {"len", "quote", "r", "C1", "C21"}) {
        const std::optional<std::string> text = ini.ReadString(kSec, key);
        const int def = 12345;
        const int want = text ? ReferenceInteger(*text).value_or(def) : def;
        PELQ_FUZZ_CHECK(ini.ReadInteger(kSec, key, def) == want,
                        std::string(key) + "=" + Escaped(text.value_or("")));
    }
    const std::optional<PassSettings> want = Expected(ini);
    if (!viaFile) return;
    const fs::path path = WorkDir() / "read.ini";
    WriteFile(path, content);
    try {
        const PassSettings got = pelq::ReadSettingsFile(path);
        PELQ_FUZZ_CHECK(want.has_value(), "read despite an undecodable pass: " + Escaped(content));
        PELQ_FUZZ_CHECK(got == *want,
                        Escaped(content) + " read as " + Describe(got) + ", expected " + Describe(*want));
    } catch (const pelq::Error& e) {
        PELQ_FUZZ_CHECK(!want.has_value(), Escaped(content) + " failed: " + e.what());
        PELQ_FUZZ_CHECK(std::string_view(e.what()) == "Uneven size in DecodeToStream.", e.what());
    }
}

// The lines of `text`, each with its line end ('\n', after a CR or not).
std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::size_t len = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(0, len));
        text.remove_prefix(len);
    }
    return lines;
}

// A line that could be one of the ten settings: blanks, one of their names
// in any letter case, blanks, '='. Read plainly, not through IniText.
bool MayBeSettingLine(std::string_view line) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    for (const std::string_view key : {"pass", "len", "quote", "r", "C1", "C21", "C22", "C23", "C24", "E3"}) {
        if (line.size() - i < key.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < key.size() && same; ++k) {
            same = std::tolower(static_cast<unsigned char>(line[i + k])) ==
                   std::tolower(static_cast<unsigned char>(key[k]));
        }
        if (!same) continue;
        std::size_t j = i + key.size();
        while (j < line.size() && blank(line[j])) ++j;
        if (j < line.size() && line[j] == '=') return true;
    }
    return false;
}

// Every other line of the old content (comments, blank lines, sections,
// other keys, lines without '=') is in the new content, byte for byte and
// in its order; only a last line without a line end may have gained one.
void CheckForeignLinesKept(const std::string& old, const std::string& content) {
    const std::vector<std::string_view> before = LinesOf(old), after = LinesOf(content);
    std::size_t at = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string_view line = before[i];
        if (MayBeSettingLine(line)) continue;
        const bool last = i + 1 == before.size() && !line.ends_with('\n');
        auto same = [&](std::string_view other) {
            return last ? other == line || (other.starts_with(line) && (other.substr(line.size()) == "\r\n" ||
                                                                        other.substr(line.size()) == "\n"))
                        : other == line;
        };
        while (at < after.size() && !same(after[at])) ++at;
        PELQ_FUZZ_CHECK(at < after.size(), "line " + std::to_string(i + 1) + " '" + Escaped(line) + "' of " +
                                               Escaped(old) + " is not kept in " + Escaped(content));
        ++at;
    }
}

void CheckWrite(FuzzedDataProvider& in, const std::string& old, bool viaFile) {
    PassSettings s;
    s.pass = in.ConsumeRandomLengthString(48);
    s.len = in.ConsumeIntegral<int>();
    s.quote = static_cast<pelq::QuoteMode>(in.ConsumeIntegralInRange(0, 4));
    s.r = static_cast<pelq::CharMode>(in.ConsumeIntegralInRange(0, 4));
    s.C1 = in.ConsumeBool();
    s.C21 = in.ConsumeBool();
    s.C22 = in.ConsumeBool();
    s.C23 = in.ConsumeBool();
    s.C24 = in.ConsumeBool();
    s.E3 = in.ConsumeRandomLengthString(80);

    std::string content;
    try {
        content = pelq::ApplySettings(old, s);
    } catch (const pelq::Error& e) {
        // The pass phrase is stored as Base64, which holds any byte.
        PELQ_FUZZ_CHECK(HoldsLineBreakOrNul(s.E3), Describe(s) + ": " + e.what());
        return;
    }
    PELQ_FUZZ_CHECK(!HoldsLineBreakOrNul(s.E3), Describe(s) + " was written");
    CheckForeignLinesKept(old, content);

    PassSettings want = s;
    const std::string first = pelq::fuzz::FirstChars(s.pass, 33);
    want.pass = std::string(pelq::fuzz::TrimBlanksAndControls(first));
    want.len = std::clamp(s.len, 2, 30);
    if (s.quote != pelq::QuoteMode::DoubleQuote && s.quote != pelq::QuoteMode::SingleQuote) {
        want.quote = pelq::QuoteMode::NoQuote;
    }
    if (s.r != pelq::CharMode::Select && s.r != pelq::CharMode::Order) want.r = pelq::CharMode::Original;

    const pelq::IniText before(old);
    const pelq::IniText after(content);
    const std::optional<PassSettings> got = Expected(after);
    PELQ_FUZZ_CHECK(got && *got == want, Describe(s) + " over " + Escaped(old) + " read back as " +
                                             (got ? Describe(*got) : "an error") + " from " +
                                             Escaped(content));
    PELQ_FUZZ_CHECK(pelq::ApplySettings(content, s) == content,
                    Describe(s) + ": a second save changed " + Escaped(content));
    for (const Probe& p : kProbes) {
        PELQ_FUZZ_CHECK(before.ReadString(p.section, p.key) == after.ReadString(p.section, p.key),
                        std::string(p.section) + "/" + std::string(p.key) + " changed: " + Escaped(old) +
                            " -> " + Escaped(content));
    }
    if (!viaFile) return;
    const fs::path path = WorkDir() / "write.ini";
    WriteFile(path, old);
    pelq::WriteSettingsFile(path, s);
    PELQ_FUZZ_CHECK(pelq::ReadSettingsFile(path) == want, Describe(s));
}

// One key written into any content reads back exactly; the others as before.
void CheckKeyWrite(FuzzedDataProvider& in, const std::string& old) {
    static constexpr std::string_view kKeys[] = {"pass", "LEN", "E3", "note", "e3"};
    const std::string_view key = kKeys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1)];
    const std::string value = in.ConsumeRandomLengthString(60);
    pelq::IniText ini(old);
    try {
        ini.WriteString(kSec, key, value);
    } catch (const pelq::Error& e) {
        PELQ_FUZZ_CHECK(HoldsLineBreakOrNul(value), Escaped(value) + ": " + e.what());
        return;
    }
    PELQ_FUZZ_CHECK(!HoldsLineBreakOrNul(value), Escaped(value) + " was written");
    PELQ_FUZZ_CHECK(ini.ReadString(kSec, key) == value,
                    std::string(key) + "=" + Escaped(value) + " over " + Escaped(old) + " reads " +
                        Escaped(ini.ReadString(kSec, key).value_or("<missing>")));
    const pelq::IniText before(old);
    for (const Probe& p : kProbes) {
        if (p.section == kSec && p.key == key) continue;
        PELQ_FUZZ_CHECK(before.ReadString(p.section, p.key) == ini.ReadString(p.section, p.key),
                        std::string(p.key) + " changed by writing " + std::string(key) + ": " + Escaped(old) +
                            " -> " + Escaped(ini.Content()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 3);
    const bool viaFile = in.ConsumeIntegralInRange(0, 7) == 0;
    switch (mode) {
    case 0:
    case 1: CheckRead(in.ConsumeRemainingBytesAsString(), viaFile); break;
    case 2: {
        const std::string old = in.ConsumeRandomLengthString(400);
        CheckWrite(in, old, viaFile);
        break;
    }
    default: {
        const std::string old = in.ConsumeRandomLengthString(400);
        CheckKeyWrite(in, old);
        break;
    }
    }
    return 0;
}
