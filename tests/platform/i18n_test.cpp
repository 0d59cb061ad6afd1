// The message layer: placeholders filled in one pass, text for the terminal
// escaped where its encoding cannot show it, and the Japanese catalogue
// complete in its placeholders.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <fstream>
#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "platform/error.h"
#include "platform/i18n.h"

#ifndef PELQ_SOURCE_DIR
#error "PELQ_SOURCE_DIR must name the source tree"
#endif

namespace pelq {
namespace {

TEST(Format, FillsNamedPlaceholdersInTheTranslationsOrder) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"cannot read {file}", "cannot read a.txt"},
        {"{file} を読み込めません", "a.txt を読み込めません"},
        {"{n} of {file}, {n} again", "3 of a.txt, 3 again"},
        {"{unknown} {file}", "{unknown} a.txt"},  // a name not given stays
        {"{file", "{file"},                       // no closing brace
        {"{{file}}", "{a.txt}"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.text, {{"file", "a.txt"}, {"n", "3"}}), c.expected) << c.text;
    }
    // A value is never searched for names: a path may hold braces.
    EXPECT_EQ(Format("{a} {b}", {{"a", "{b}"}, {"b", "x"}}), "{b} x");
}

// Runs `body` with LC_ALL set to `locale`, then restores the locale.
template <typename Body>
void InLocale(const char* locale, Body body) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " is missing: run scripts/install-deps";
    body();
    std::setlocale(LC_ALL, saved.c_str());
}

struct TerminalCase {
    const char* name;
    std::string utf8;
    std::string ascii;  // under the C locale
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalText : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalText, IsEscapedUnderCAndKeptUnderUtf8) {
    const TerminalCase& c = GetParam();
    InLocale("C", [&] { EXPECT_EQ(Utf8ToTerminal(c.utf8), c.ascii); });
    // A UTF-8 terminal shows every character; bytes that are no UTF-8 are
    // escaped there too (these cases hold nothing else outside ASCII).
    const bool wellFormed = c.ascii.find("\\x") == std::string::npos;
    for (const char* utf8Locale : {"C.UTF-8", "ja_JP.UTF-8"}) {
        InLocale(utf8Locale,
                 [&] { EXPECT_EQ(Utf8ToTerminal(c.utf8), wellFormed ? c.utf8 : c.ascii) << utf8Locale; });
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TerminalText,
                         ::testing::Values(TerminalCase{"Ascii", "pelqpg: cannot read a.txt\n",
                                                        "pelqpg: cannot read a.txt\n"},
                                           TerminalCase{"Japanese", "日本.txt", "\\u65e5\\u672c.txt"},
                                           TerminalCase{"Latin", "caf\xC3\xA9", "caf\\u00e9"},
                                           TerminalCase{"BeyondTheBmp", "a\xF0\x9F\x98\x80", "a\\U0001f600"},
                                           TerminalCase{"StrayByte",
                                                        "a\xFF"
                                                        "b",
                                                        "a\\xffb"},
                                           TerminalCase{"OverlongNul", "\xC0\x80", "\\xc0\\x80"},
                                           TerminalCase{"Surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
                                           TerminalCase{"CutShort", "\xE6\x97", "\\xe6\\x97"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(LocaleToMessage, KeepsWhatDoesNotDecodeForTheTerminalToEscape) {
    InLocale("C", [] {
        // A UTF-8 file name under the C locale reaches the terminal as its
        // characters' escapes, a stray byte as its own.
        EXPECT_EQ(Utf8ToTerminal(LocaleToMessage("/tmp/日本\xFF")), "/tmp/\\u65e5\\u672c\\xff");
        EXPECT_EQ(LocaleToMessage("plain"), "plain");
    });
    InLocale("C.UTF-8", [] { EXPECT_EQ(LocaleToMessage("/tmp/日本"), "/tmp/日本"); });
}

// ---- the reasons of failed system calls ----

// LANGUAGE for the length of a test.
class LanguageIs {
public:
    explicit LanguageIs(const char* language) { ::setenv("LANGUAGE", language, 1); }
    ~LanguageIs() { ::unsetenv("LANGUAGE"); }
    LanguageIs(const LanguageIs&) = delete;
    LanguageIs& operator=(const LanguageIs&) = delete;
};

// A language the catalogue lacks reads English throughout, the system's own
// reasons included, although the system speaks it (libc's German).
TEST(SystemReason, IsEnglishWhereTheCatalogueHasNoTranslation) {
    BindMessageCatalogue();
    const LanguageIs german("de");
    InLocale("C.UTF-8", [] {
        EXPECT_EQ(SystemReason(EACCES), "Permission denied");
        EXPECT_EQ(SystemReason(EHOSTDOWN), "Host is down");
        EXPECT_STREQ(SystemError("cannot read x", EHOSTDOWN).what(), "cannot read x (Host is down)");
    });
}

// In Japanese: the catalogue's words for the reasons it knows (the desktop
// program's), the system's Japanese for any other, in full-width brackets.
TEST(SystemReason, IsTheCataloguesJapaneseAndElseTheSystems) {
    BindMessageCatalogue();
    const LanguageIs japanese("ja");
    InLocale("C.UTF-8", [] {
        EXPECT_EQ(SystemReason(EACCES), "アクセスが拒否されました");
        EXPECT_EQ(SystemReason(EISDIR), "ファイルではなくフォルダーです");
        const std::string other = SystemReason(EHOSTDOWN);
        EXPECT_NE(other, "Host is down");
        EXPECT_STREQ(SystemError("x を読み込めません", EHOSTDOWN).what(),
                     ("x を読み込めません（" + other + "）").c_str());
    });
}

// ---- a catalogue in memory, as the desktop program carries it ----

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(MessageCatalogueInMemory, SpeaksItsLanguageUnderTheCLocale) {
    const std::string mo = ReadAll((MessageCatalogueDir() / "ja" / "LC_MESSAGES" / "pelqpg.mo").string());
    ASSERT_GT(mo.size(), 1000u) << "the build's catalogue is missing";
    InLocale("C", [&] {
        EXPECT_STREQ(Translate("cannot read {file}"), "cannot read {file}");
        ASSERT_TRUE(UseMessageCatalogue(mo));
        EXPECT_STREQ(Translate("cannot read {file}"), "{file} を読み込めません");
        EXPECT_STREQ(SystemError("x を読み込めません", EACCES).what(),
                     "x を読み込めません（アクセスが拒否されました）");
        EXPECT_STREQ(Translate("no such message"), "no such message");
        EXPECT_STREQ(Translate(""), "");

        // What is no catalogue changes nothing.
        std::string swappedMagic = mo;
        swappedMagic[0] ^= 1;
        std::string unsorted = mo;
        // The table of originals, where the header tells (little-endian).
        std::uint32_t originals = 0;
        std::memcpy(&originals, mo.data() + 12, sizeof originals);
        std::swap_ranges(unsorted.begin() + static_cast<std::ptrdiff_t>(originals) + 8,
                         unsorted.begin() + static_cast<std::ptrdiff_t>(originals) + 16,
                         unsorted.begin() + static_cast<std::ptrdiff_t>(originals) + 16);
        for (const std::string& bad :
             {mo.substr(0, 19), mo.substr(0, mo.size() / 2), swappedMagic, unsorted}) {
            EXPECT_FALSE(UseMessageCatalogue(bad));
        }
        EXPECT_STREQ(Translate("cannot read {file}"), "{file} を読み込めません");

        ASSERT_TRUE(UseMessageCatalogue({}));
        EXPECT_STREQ(Translate("cannot read {file}"), "cannot read {file}");
    });
}

// ---- the catalogue ----

// msgid -> msgstr of a .po file, and the entries marked fuzzy.
struct Catalogue {
    std::map<std::string, std::string> entries;
    std::set<std::string> fuzzy;
};

std::string Unquote(const std::string& line) {
    std::string out;
    const std::size_t open = line.find('"');
    for (std::size_t i = open + 1; i + 1 < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        const char e = line[++i];
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    }
    return out;
}

Catalogue ReadPo(const std::string& path) {
    Catalogue c;
    std::ifstream in(path);
    std::string line, id, str, *into = nullptr;
    bool fuzzy = false;
    auto finish = [&] {
        if (into != nullptr && !id.empty()) {
            c.entries[id] = str;
            if (fuzzy) c.fuzzy.insert(id);
        }
        id.clear();
        str.clear();
        into = nullptr;
        fuzzy = false;
    };
    while (std::getline(in, line)) {
        if (line.starts_with("#,") && line.find("fuzzy") != std::string::npos) {
            finish();
            fuzzy = true;
        } else if (line.starts_with("msgid ")) {
            const bool wasFuzzy = fuzzy;
            finish();
            fuzzy = wasFuzzy;
            into = &id;
            id = Unquote(line);
        } else if (line.starts_with("msgstr ")) {
            into = &str;
            str = Unquote(line);
        } else if (line.starts_with("\"") && into != nullptr) {
            *into += Unquote(line);
        }
    }
    finish();
    return c;
}

std::multiset<std::string> PlaceholdersOf(const std::string& text) {
    std::multiset<std::string> names;
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        names.insert(text.substr(open, close - open + 1));
    }
    return names;
}

TEST(JapaneseCatalogue, EveryEntryIsTranslatedWithTheSamePlaceholders) {
    const Catalogue ja = ReadPo(PELQ_SOURCE_DIR "/po/ja.po");
    ASSERT_GT(ja.entries.size(), 50u);
    for (const auto& [id, str] : ja.entries) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(str.empty());
        EXPECT_EQ(ja.fuzzy.count(id), 0u) << "fuzzy";
        EXPECT_EQ(PlaceholdersOf(str), PlaceholdersOf(id));
        // A help text keeps its lines ending as the English one's do.
        EXPECT_EQ(id.ends_with('\n'), str.ends_with('\n'));
    }
}

}  // namespace
}  // namespace pelq
