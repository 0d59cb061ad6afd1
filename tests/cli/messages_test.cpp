// pelqpg's messages in the user's language: English in plain ASCII under the
// C locales, the desktop program's own Japanese texts under ja_JP.UTF-8, the
// language chosen by LANGUAGE, LC_ALL, LC_MESSAGES and LANG as GNU tools do;
// what the terminal's encoding cannot show is escaped, never a '?'.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/pelqpg_fixture.h"

namespace pelq::test {
namespace {

namespace fs = std::filesystem;

bool IsAscii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The locale is made by scripts/install-deps; without it the Japanese cases
// would pass for English ones.
void RequireJapaneseLocale() {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool there = std::setlocale(LC_ALL, "ja_JP.UTF-8") != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(there) << "the locale ja_JP.UTF-8 is missing: run scripts/install-deps";
}

struct LocaleCase {
    const char* name;
    Strings environment;  // the locale variables of the child
    bool japanese;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class MessagesTest : public PelqpgTest, public ::testing::WithParamInterface<LocaleCase> {
protected:
    RunOptions InLocale(std::string input = {}) const {
        RunOptions options;
        options.locale = GetParam().environment;
        options.input = std::move(input);
        return options;
    }
    bool Japanese() const { return GetParam().japanese; }
};

TEST_P(MessagesTest, UsageErrorReadFailureAndWriteFailure) {
    RequireJapaneseLocale();

    const RunResult usage = Run({"derive", "--bogus"}, InLocale());
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, Japanese() ? "pelqpg: 不明なオプションです（derive のオプション: --ini, --help）\n"
                                      "pelqpg: 詳しくは 'pelqpg derive --help' を実行してください\n"
                                    : "pelqpg: unknown option (options of derive: --ini, --help)\n"
                                      "pelqpg: try 'pelqpg derive --help'\n");

    // A folder where pass.ini belongs cannot be read.
    fs::create_directory(Ini());
    const RunResult read = Run({"settings", "--ini", Ini()}, InLocale());
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.err,
              "pelqpg: " + (Japanese() ? Ini() + " を読み込めません（ファイルではなくフォルダーです）\n"
                                       : "cannot read " + Ini() + " (Is a directory)\n"));

    // A file where its folder belongs: nothing can be written there.
    WriteBytes(dir_ / "file", "x");
    const std::string blocked = (dir_ / "file" / "pass.ini").string();
    const RunResult write =
        Run({"settings", "--ini", blocked, "--pass-stdin", "--set", "len=10"}, InLocale("abcd\n"));
    EXPECT_EQ(write.status, 1);
    EXPECT_EQ(
        write.err,
        "pelqpg: " + (Japanese()
                          ? blocked + " に書き込めません（パスの途中にフォルダーではないものがあります）\n"
                          : "cannot write " + blocked + " (Not a directory)\n"));

    if (!Japanese()) {
        for (const RunResult* r : {&usage, &read, &write}) {
            EXPECT_TRUE(IsAscii(r->err)) << r->err;
        }
    }
}

TEST_P(MessagesTest, HelpOfBothPrograms) {
    RequireJapaneseLocale();
    struct Help {
        std::string program;
        Strings args;
        const char* english;
        const char* japanese;
    };
    std::vector<Help> helps = {
        {PELQPG_PATH, {"--help"}, "Usage: pelqpg COMMAND", "使い方: pelqpg コマンド"},
        {PELQPG_PATH, {"help", "batch"}, "Usage: pelqpg batch", "使い方: pelqpg batch"},
        {PELQPG_PATH, {"settings", "--help"}, "Usage: pelqpg settings", "使い方: pelqpg settings"},
    };
#ifdef PELQ_PG_PATH
    helps.push_back({PELQ_PG_PATH, {"--help"}, "Usage: Pelq_PG", "使い方: Pelq_PG"});
#endif
    for (const Help& h : helps) {
        SCOPED_TRACE(h.program + " " + h.args.front());
        const RunResult r = RunProgram(h.program, h.args, InLocale());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind(Japanese() ? h.japanese : h.english, 0), 0u) << r.out;
        if (!Japanese()) {
            EXPECT_TRUE(IsAscii(r.out)) << r.out;
        }
    }
#ifdef PELQ_PG_PATH
    const RunResult wrong = RunProgram(PELQ_PG_PATH, {"--ini"}, InLocale());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, Japanese() ? "Pelq_PG: オプション '--ini' には値が必要です\n"
                                      "詳しくは 'Pelq_PG --help' を実行してください\n"
                                    : "Pelq_PG: option '--ini' needs a value\ntry 'Pelq_PG --help'\n");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Locales, MessagesTest,
    ::testing::Values(LocaleCase{"C", {"LC_ALL=C"}, false},  //
                      LocaleCase{"C_UTF8", {"LC_ALL=C.UTF-8"}, false},
                      LocaleCase{"ja_JP_UTF8", {"LC_ALL=ja_JP.UTF-8"}, true},
                      LocaleCase{"LangAlone", {"LANG=ja_JP.UTF-8"}, true},
                      LocaleCase{"LcMessagesBeforeLang", {"LANG=ja_JP.UTF-8", "LC_MESSAGES=C.UTF-8"}, false},
                      LocaleCase{"LanguageBeforeLang", {"LANG=C.UTF-8", "LANGUAGE=ja"}, true},
                      LocaleCase{"LanguageBeforeLcAll", {"LC_ALL=ja_JP.UTF-8", "LANGUAGE=en"}, false},
                      LocaleCase{"LanguageIgnoredUnderC", {"LC_ALL=C", "LANGUAGE=ja"}, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

// File names the terminal's encoding cannot show come out escaped: a
// character as \uXXXX, a byte that is no UTF-8 as \xNN.
TEST_F(PelqpgTest, TheCLocaleEscapesWhatAsciiCannotShow) {
    const fs::path japanese = dir_ / "日本" / "pass.ini";
    const fs::path notUtf8 = dir_ / "a\xFF" / "pass.ini";
    fs::create_directories(japanese);
    fs::create_directories(notUtf8);
    RunOptions c;
    c.locale = {"LC_ALL=C"};

    RunResult r = Run({"settings", "--ini", japanese.string()}, c);
    EXPECT_EQ(r.err,
              "pelqpg: cannot read " + dir_.path().string() + "/\\u65e5\\u672c/pass.ini (Is a directory)\n");
    r = Run({"settings", "--ini", notUtf8.string()}, c);
    EXPECT_EQ(r.err, "pelqpg: cannot read " + dir_.path().string() + "/a\\xff/pass.ini (Is a directory)\n");

    // A UTF-8 terminal shows the name as it is.
    r = Run({"settings", "--ini", japanese.string()});
    EXPECT_EQ(r.err, "pelqpg: cannot read " + japanese.string() + " (Is a directory)\n");
}

}  // namespace
}  // namespace pelq::test
