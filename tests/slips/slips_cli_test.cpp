// pelqpg slips from the outside: the PDF's text, fonts, pages and look as
// poppler's tools see them, and the failures that leave nothing written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/pelqpg_runner.h"

namespace pelq::test {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kPassPhrase = "SlipKey-4821";
constexpr const char* kNote = "初回ログイン後に変更してください";

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The non-empty lines of a text, form feeds (page ends) dropped.
Strings LinesOf(const std::string& text) {
    Strings lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::erase(line, '\f');
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::string Tool(const std::string& name) { return "/usr/bin/" + name; }

// One field of pdfinfo's report ("Pages", "Page size"), or nullopt.
std::optional<std::string> InfoField(const std::string& info, const std::string& field) {
    for (const std::string& line : LinesOf(info)) {
        if (line.starts_with(field + ":")) {
            const std::size_t value = line.find_first_not_of(' ', field.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return std::nullopt;
}

// A grayscale picture as pdftoppm -gray writes it (binary PGM, P5, 8 bits).
struct Gray {
    int width = 0, height = 0;
    std::string pixels;
};

Gray ReadPgm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    Gray g;
    in >> magic >> g.width >> g.height >> maxValue;
    in.get();
    if (magic != "P5" || maxValue != 255 || g.width <= 0 || g.height <= 0)
        throw std::runtime_error("not a PGM");
    g.pixels.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    in.read(g.pixels.data(), static_cast<std::streamsize>(g.pixels.size()));
    if (in.gcount() != static_cast<std::streamsize>(g.pixels.size())) throw std::runtime_error("short PGM");
    return g;
}

// How far two pictures of one page are apart: the share of pixels whose
// grey differs by more than a quarter of the scale. Antialiasing and font
// rasterisation move a few edge pixels by little; a moved or missing line
// of text moves many by much.
double FarPixelShare(const Gray& a, const Gray& b) {
    if (a.width != b.width || a.height != b.height) return 1.0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int d = static_cast<unsigned char>(a.pixels[i]) - static_cast<unsigned char>(b.pixels[i]);
        if (std::abs(d) > 64) ++far;
    }
    return static_cast<double>(far) / static_cast<double>(a.pixels.size());
}

class SlipsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const RunResult r = RunPelqpg({"settings", "--ini", Ini(), "--pass-stdin", "--set", "len=12"},
                                      Input(std::string(kPassPhrase) + "\n"));
        ASSERT_EQ(r.status, 0) << r.err;
    }

    std::string Ini() const { return (dir_ / "pass.ini").string(); }
    std::string Pdf() const { return (dir_ / "slips.pdf").string(); }

    RunResult Slips(Strings options, const std::string& list, const std::string& out) {
        Strings args{"slips", "--ini", Ini()};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-o", out, (dir_ / "ids.txt").string()});
        dir_.Put("ids.txt", list);
        return RunPelqpg(args);
    }

    // ID and password of every line as pelqpg batch gives them (UTF-8).
    std::vector<std::pair<std::string, std::string>> Batch(const std::string& list, bool utf8) {
        dir_.Put("batch-ids.txt", list);
        Strings args{"batch", "--ini", Ini(), "--tab", "--quote", "none", (dir_ / "batch-ids.txt").string()};
        if (utf8) args.insert(args.begin() + 1, {"--encoding", "utf-8"});
        const RunResult r = RunPelqpg(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::pair<std::string, std::string>> rows;
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t tab = line.find('\t');
            if (tab == 0) continue;  // an empty line of the list: no slip
            rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        }
        return rows;
    }

    std::string Text(const std::string& pdf, bool raw) {
        Strings args;
        if (raw) args.push_back("-raw");
        args.insert(args.end(), {pdf, "-"});
        const RunResult r = RunProgram(Tool("pdftotext"), args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    std::string Info(const std::string& pdf) {
        const RunResult r = RunProgram(Tool("pdfinfo"), {pdf});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    Gray Page(const std::string& pdf, int page, int dpi) {
        const std::string prefix = (dir_ / "page").string();
        const RunResult r =
            RunProgram(Tool("pdftoppm"), {"-gray", "-r", std::to_string(dpi), "-f", std::to_string(page),
                                          "-l", std::to_string(page), "-singlefile", pdf, prefix});
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadPgm(ReadBytes(prefix + ".pgm"));
    }

    TempDir dir_;
};

// A class list: ASCII IDs, characters that look alike, blank lines (no
// slip) and spaces that the line rule trims.
std::string ClassList() {
    std::string list;
    for (int i = 1; i <= 23; ++i) list += "student" + std::to_string(i) + (i % 7 == 0 ? "\r\n\r\n" : "\n");
    list += "  O0Il1  \nzz-last";
    return list;
}

// ---- text

TEST_F(SlipsTest, TextHoldsEverySlipInListOrderAndNothingElse) {
    const std::string list = ClassList();
    const auto rows = Batch(list, false);
    ASSERT_EQ(rows.size(), 25u);
    const RunResult r = Slips({"--note", kNote}, list, Pdf());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    // In the order the page is drawn: slip after slip, each value on the
    // line of its label.
    Strings expected;
    for (const auto& [id, password] : rows) {
        expected.insert(expected.end(), {"パスワード通知書", "ID " + id, "パスワード " + password, kNote});
    }
    EXPECT_EQ(LinesOf(Text(Pdf(), true)), expected);

    // pdftotext's reading order goes across the two columns, line by line:
    // the IDs and the passwords still come in list order, and nothing but
    // the slips' texts is there.
    Strings ids, passwords;
    for (std::string line : LinesOf(Text(Pdf(), false))) {
        for (const std::string label : {"ID ", "パスワード "}) {
            if (line.starts_with(label)) line.erase(0, label.size());
        }
        if (line == "パスワード通知書" || line == "ID" || line == "パスワード" || line == kNote) continue;
        if (line.size() == 12 && line.find_first_not_of("2345678acefghkrsuwxyz") == std::string::npos) {
            passwords.push_back(line);
        } else {
            ids.push_back(line);
        }
    }
    Strings expectedIds, expectedPasswords;
    for (const auto& [id, password] : rows) {
        expectedIds.push_back(id);
        expectedPasswords.push_back(password);
    }
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(passwords, expectedPasswords);
}

TEST_F(SlipsTest, MetadataIsAGenericTitleAndTheDateAlone) {
    const RunResult r = Slips({"--title", "3年B組 パスワード"}, "alice\nbob\n", Pdf());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string info = Info(Pdf());
    EXPECT_EQ(InfoField(info, "Title"), "パスワード通知書");
    EXPECT_TRUE(InfoField(info, "CreationDate").has_value()) << info;
    for (const char* field : {"Author", "Creator", "Subject", "Keywords"}) {
        EXPECT_EQ(InfoField(info, field), std::nullopt) << field << "\n" << info;
    }
    // The library's name is all the producer says.
    EXPECT_TRUE(InfoField(info, "Producer").value_or("").starts_with("cairo ")) << info;

    // Neither the pass phrase nor where the settings live is anywhere in
    // the file; a new file is its owner's alone.
    const std::string bytes = ReadBytes(Pdf());
    EXPECT_FALSE(Contains(bytes, kPassPhrase));
    EXPECT_FALSE(Contains(bytes, dir_.path().string()));
    EXPECT_FALSE(Contains(bytes, "pass.ini"));
    EXPECT_EQ(ModeOf(Pdf()), 0600u);
    EXPECT_EQ(dir_.Names(), (Strings{"ids.txt", "pass.ini", "slips.pdf"}));
}

TEST_F(SlipsTest, JapaneseTitleNoteAndIdSurviveExtraction) {
    const std::string list = "山田太郎\nｶﾀｶﾅID\nsato-花子\n";
    const auto rows = Batch(list, true);
    ASSERT_EQ(rows.size(), 3u);
    const RunResult r = Slips({"--encoding", "utf-8", "--title", "令和九年度 情報科 アカウント通知", "--note",
                               "この用紙は他人に見せないでください"},
                              list, Pdf());
    ASSERT_EQ(r.status, 0) << r.err;
    const Strings lines = LinesOf(Text(Pdf(), true));
    ASSERT_EQ(lines.size(), 12u) << Text(Pdf(), true);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(lines[i * 4], "令和九年度 情報科 アカウント通知");
        EXPECT_EQ(lines[i * 4 + 1], "ID " + rows[i].first);
        EXPECT_EQ(lines[i * 4 + 2], "パスワード " + rows[i].second);
        EXPECT_EQ(lines[i * 4 + 3], "この用紙は他人に見せないでください");
    }
    EXPECT_EQ(rows[0].first, "山田太郎");
}

// ---- fonts

TEST_F(SlipsTest, FontsAreEmbeddedSubsets) {
    const RunResult r = Slips({"--note", kNote}, "山田\nO0Il1\n", Pdf());
    ASSERT_EQ(r.status, 0) << r.err;
    const RunResult fonts = RunProgram(Tool("pdffonts"), {Pdf()});
    ASSERT_EQ(fonts.status, 0) << fonts.err;
    const Strings lines = LinesOf(fonts.out);
    ASSERT_GT(lines.size(), 2u) << fonts.out;
    bool mono = false, gothic = false;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string name;
        fields >> name;
        // name type... encoding emb sub uni object ID: emb, sub and uni are
        // the three yes/no columns before the object number.
        Strings words;
        for (std::string w; fields >> w;) words.push_back(w);
        ASSERT_GE(words.size(), 5u) << lines[i];
        const std::size_t n = words.size();
        EXPECT_EQ(words[n - 5], "yes") << "not embedded: " << lines[i];
        EXPECT_EQ(words[n - 4], "yes") << "not a subset: " << lines[i];
        EXPECT_EQ(words[n - 3], "yes") << "no Unicode map: " << lines[i];
        mono = mono || Contains(name, "+DejaVuSansMono");
        gothic = gothic || Contains(name, "+IPAGothic");
    }
    EXPECT_TRUE(mono) << fonts.out;
    EXPECT_TRUE(gothic) << fonts.out;
}

// ---- pages

struct PageCase {
    const char* name;
    Strings options;
    int ids;
    int pages;
    const char* size;  // pdfinfo's "Page size"
};

std::ostream& operator<<(std::ostream& os, const PageCase& c) { return os << c.name; }

class SlipPagesTest : public SlipsTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(SlipPagesTest, PagesFollowPaperAndSlipsPerPage) {
    const PageCase& c = GetParam();
    std::string list;
    for (int i = 0; i < c.ids; ++i) list += "id" + std::to_string(i) + "\n\n";  // blank lines give no slip
    const RunResult r = Slips(c.options, list, Pdf());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string info = Info(Pdf());
    EXPECT_EQ(InfoField(info, "Pages"), std::to_string(c.pages)) << info;
    EXPECT_TRUE(InfoField(info, "Page size").value_or("").starts_with(c.size)) << info;
    EXPECT_EQ(LinesOf(Text(Pdf(), true)).size(), static_cast<std::size_t>(c.ids) * 3) << "every slip once";
}

INSTANTIATE_TEST_SUITE_P(
    Papers, SlipPagesTest,
    ::testing::Values(PageCase{"A4DefaultTenAPage", {}, 25, 3, "595.276 x 841.89"},
                      PageCase{"A4ExactlyFullPage", {"--paper", "a4"}, 10, 1, "595.276 x 841.89"},
                      PageCase{"A4OneMoreThanAPage", {}, 11, 2, "595.276 x 841.89"},
                      PageCase{"B5OneAPage", {"--paper", "b5", "--per-page", "1"}, 3, 3, "515.906 x 728.504"},
                      PageCase{
                          "LetterFourAPage", {"--paper", "letter", "--per-page", "4"}, 9, 3, "612 x 792"},
                      PageCase{"A4TwentyAPage", {"--per-page", "20"}, 40, 2, "595.276 x 841.89"},
                      PageCase{"A4ThreeInOneColumn", {"--per-page", "3"}, 7, 3, "595.276 x 841.89"},
                      PageCase{"OneSlip", {}, 1, 1, "595.276 x 841.89"}),
    [](const auto& c) { return std::string(c.param.name); });

// The longest IDs and passwords (30 bytes each) on the smallest and the
// largest slips of every paper: shrunk to fit, never cut.
TEST_F(SlipsTest, LongestIdsAndPasswordsAreWholeOnEverySlipSize) {
    const RunResult set = RunPelqpg({"settings", "--ini", Ini(), "--set", "len=30"});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string list =
        "abcdefghijklmnopqrstuvwxyz0123\n山田太郎山田太郎山田太郎山田太郎\nWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\n";
    const auto rows = Batch(list, true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].first, "山田太郎山田太郎山田太郎山田太");  // cut to 30 bytes of CP932
    for (const char* paper : {"a4", "b5", "letter"}) {
        for (const char* perPage : {"1", "3", "4", "10", "20"}) {
            SCOPED_TRACE(std::string(paper) + ", " + perPage + " a page");
            const RunResult r = Slips({"--encoding", "utf-8", "--paper", paper, "--per-page", perPage,
                                       "--title", std::string(60, 'T')},
                                      list, Pdf());
            ASSERT_EQ(r.status, 0) << r.err;
            const Strings lines = LinesOf(Text(Pdf(), true));
            ASSERT_EQ(lines.size(), 9u) << Text(Pdf(), true);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(lines[i * 3 + 1], "ID " + rows[i].first);
                EXPECT_EQ(lines[i * 3 + 2], "パスワード " + rows[i].second);
            }
        }
    }
}

// ---- the look of a page

// The first page of ten slips at 30 dpi against the picture kept in
// tests/data/slips/, made by
//   pdftoppm -gray -r 30 -f 1 -l 1 -singlefile slips.pdf page1_a4
// from the list and options below. A slip moved, a line lost or a face
// changed shows as many pixels far apart.
constexpr double kLookTolerance = 0.002;

std::string LookList() {
    std::string list;
    for (int i = 1; i <= 10; ++i) list += "user" + std::to_string(i) + "\n";
    return list;
}

TEST_F(SlipsTest, FirstPageLooksAsTheReference) {
    const RunResult r = Slips({"--note", kNote}, LookList(), Pdf());
    ASSERT_EQ(r.status, 0) << r.err;
    const Gray reference = ReadPgm(ReadBytes(std::string(PELQ_TEST_DATA_DIR) + "/slips/page1_a4.pgm"));
    const Gray page = Page(Pdf(), 1, 30);
    EXPECT_LE(FarPixelShare(page, reference), kLookTolerance);

    // The comparison sees a change of layout: the same slips four to a page.
    const RunResult four = Slips({"--note", kNote, "--per-page", "4"}, LookList(), Pdf());
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_GT(FarPixelShare(Page(Pdf(), 1, 30), reference), 10 * kLookTolerance);
    // And one of text: another note.
    const RunResult other = Slips({"--note", "別の注記です。初回ログイン後に変更のこと"}, LookList(), Pdf());
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_GT(FarPixelShare(Page(Pdf(), 1, 30), reference), kLookTolerance);
}

// ---- failures

TEST_F(SlipsTest, BadListUnderUtf8FailsNamingTheLineAndWritesNothing) {
    dir_.Put("slips.pdf", "old slips");
    const RunResult r = Slips({"--encoding", "utf-8"}, "alice\nbob\n\xff\xfe bad\ncarol\n", Pdf());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, ", line 3: not valid UTF-8")) << r.err;
    EXPECT_EQ(dir_.Read("slips.pdf"), "old slips");
    EXPECT_EQ(dir_.Names(), (Strings{"ids.txt", "pass.ini", "slips.pdf"}));
}

struct FailCase {
    const char* name;
    Strings options;
    std::string list;
    const char* output;  // relative to the test's folder
    int status;
    const char* message;
};

std::ostream& operator<<(std::ostream& os, const FailCase& c) { return os << c.name; }

class SlipFailTest : public SlipsTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(SlipFailTest, FailsClearlyAndWritesNothing) {
    const FailCase& c = GetParam();
    const RunResult r = Slips(c.options, c.list, (dir_ / c.output).string());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.err.starts_with("pelqpg")) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir_.Names(), (Strings{"ids.txt", "pass.ini"}));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SlipFailTest,
    ::testing::Values(
        FailCase{"OutputInAMissingFolder", {}, "alice\n", "no/such/slips.pdf", 1, "cannot write "},
        FailCase{"OutputIsAFolderName", {}, "alice\n", "", 1, "cannot write "},
        FailCase{"ListWithoutAnId", {}, "\n  \n\t\n", "slips.pdf", 1, "there are no IDs to make slips of"},
        FailCase{"NotCp932InUtf8List",
                 {"--encoding", "utf-8"},
                 "alice\n\xf0\x9f\x98\x80\n",
                 "slips.pdf",
                 1,
                 ", line 2: a character CP932 cannot represent"},
        FailCase{"TitleWithAControlCharacter",
                 {"--title", "a\tb"},
                 "alice\n",
                 "slips.pdf",
                 1,
                 "the title holds characters a slip cannot take"},
        FailCase{"NoteTooLong",
                 {"--note", std::string(201, 'x')},
                 "alice\n",
                 "slips.pdf",
                 1,
                 "the note is too long"},
        FailCase{"EmptyTitle", {"--title", ""}, "alice\n", "slips.pdf", 1, "the slips' title is empty"},
        FailCase{"NoSlipsPerPage", {"--per-page", "0"}, "alice\n", "slips.pdf", 2, "--per-page takes"},
        FailCase{"TooManySlipsPerPage", {"--per-page", "21"}, "alice\n", "slips.pdf", 2, "--per-page takes"},
        FailCase{"UnknownPaper", {"--paper", "a3"}, "alice\n", "slips.pdf", 2, "--paper takes"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(SlipsTest, MissingOutputAndListAreUsageErrors) {
    dir_.Put("ids.txt", "alice\n");
    RunResult r = RunPelqpg({"slips", "--ini", Ini(), (dir_ / "ids.txt").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, "no PDF given")) << r.err;
    r = RunPelqpg({"slips", "--ini", Ini(), "-o", Pdf()});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, "no ID file given")) << r.err;
    EXPECT_EQ(dir_.Names(), (Strings{"ids.txt", "pass.ini"}));
}

// pelqpg hands slips to pelqpg-slips at the same place relative to itself
// as in the build tree and an installation, and pelqpg-slips takes the
// settings file and catalogues from pelqpg's folder. Both are copied into a
// tree of their own here; without pelqpg-slips the command fails, naming it.
TEST_F(SlipsTest, RunInTheSlipsProgramBesidePelqpgWithItsSettings) {
    namespace fs = std::filesystem;
    const fs::path bin = dir_ / "tree" / "bin";
    const fs::path helper = (bin / PELQ_SLIPS_HELPER_FROM_BIN).lexically_normal();
    fs::create_directories(bin);
    fs::create_directories(helper.parent_path());
    fs::copy_file(PELQPG_PATH, bin / "pelqpg");
    fs::copy_file(PELQ_SLIPS_HELPER_PATH, helper);
    const std::string out = (dir_ / "tree.pdf").string();
    dir_.Put("ids.txt", "alice\nbob\n");
    const Strings args{"slips", "--ini", Ini(), "-o", out, (dir_ / "ids.txt").string()};

    RunResult r = RunProgram((bin / "pelqpg").string(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(Text(out, true), "alice")) << Text(out, true);

    const RunResult own = RunProgram((bin / "pelqpg").string(), {"settings", "--path"});
    const RunResult helpers = RunProgram(helper.string(), {"settings", "--path"});
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(helpers.out, own.out);
    EXPECT_TRUE(Contains(own.out, (dir_ / "tree").string())) << own.out;

    fs::remove(out);
    fs::remove(helper);
    r = RunProgram((bin / "pelqpg").string(), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pelqpg: cannot run " + helper.string() + " (No such file or directory)\n");
    EXPECT_FALSE(fs::exists(out));
}

// pelqpg itself maps no cairo, Pango or GLib: its start costs a quarter of
// what it costs with them.
TEST(SlipsProgram, PelqpgNeedsNoDrawingLibraries) {
    const RunResult r = RunProgram("/usr/bin/readelf", {"-d", PELQPG_PATH});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(Contains(r.out, "(NEEDED)")) << r.out;
    for (const char* library : {"cairo", "pango", "glib", "fontconfig"}) {
        EXPECT_FALSE(Contains(r.out, library)) << r.out;
    }
    const RunResult helper = RunProgram("/usr/bin/readelf", {"-d", PELQ_SLIPS_HELPER_PATH});
    EXPECT_TRUE(Contains(helper.out, "cairo")) << helper.out;
}

}  // namespace
}  // namespace pelq::test
