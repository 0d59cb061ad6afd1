// The export file's bytes, the extension rule for the separator, and the
// all-or-nothing write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/export.h"
#include "platform/error.h"

namespace pelq {
namespace {

using Rows = std::vector<IdRow>;

TEST(QuoteFor, GivesTheQuoteOfEachMode) {
    EXPECT_EQ(QuoteFor(QuoteMode::NoQuote), "");
    EXPECT_EQ(QuoteFor(QuoteMode::DoubleQuote), "\"");
    EXPECT_EQ(QuoteFor(QuoteMode::SingleQuote), "'");
}

struct LineCase {
    const char* name;
    QuoteMode quote;
    char separator;
    Rows rows;
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.name; }

const LineCase kLineCases[] = {
    {"NoQuoteComma", QuoteMode::NoQuote, ',', {{"UserID1", "k3xr7h2a"}}, "UserID1,k3xr7h2a\r\n"},
    {"DoubleQuoteTab", QuoteMode::DoubleQuote, '\t', {{"UserID1", "k3xr7h2a"}},
     "\"UserID1\"\t\"k3xr7h2a\"\r\n"},
    {"SingleQuoteComma", QuoteMode::SingleQuote, ',', {{"UserID1", "k3xr7h2a"}},
     "'UserID1','k3xr7h2a'\r\n"},
    {"NoQuoteTab", QuoteMode::NoQuote, '\t', {{"a", "b"}}, "a\tb\r\n"},
    {"TwoEmptyRowsNoQuote", QuoteMode::NoQuote, ',', {IdRow{}, IdRow{}}, ",\r\n,\r\n"},
    {"TwoEmptyRowsDoubleQuote", QuoteMode::DoubleQuote, ',', {IdRow{}, IdRow{}}, "\"\",\"\"\r\n\"\",\"\"\r\n"},
    {"CommaInIdNotEscaped", QuoteMode::NoQuote, ',', {{"a,b", "pw"}}, "a,b,pw\r\n"},
    {"QuoteInIdNotDoubled", QuoteMode::DoubleQuote, ',', {{"a\"b", "pw"}}, "\"a\"b\",\"pw\"\r\n"},
    {"BytesAsTheyStand", QuoteMode::SingleQuote, '\t', {{"\x83\x65\x83\x58\x83\x67", "\x81\x40x"}},
     "'\x83\x65\x83\x58\x83\x67'\t'\x81\x40x'\r\n"},
    {"RowsInOrder", QuoteMode::NoQuote, ',', {{"1", "a"}, {"", ""}, {"3", "c"}}, "1,a\r\n,\r\n3,c\r\n"},
    {"NoRows", QuoteMode::DoubleQuote, ',', {}, ""},
};

class ExportTextTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ExportTextTest, BuildsExactBytes) {
    const LineCase& c = GetParam();
    EXPECT_EQ(BuildExportText(c.rows, QuoteFor(c.quote), c.separator), c.text);
}

TEST_P(ExportTextTest, AppendedLinesMakeTheSameText) {
    const LineCase& c = GetParam();
    Bytes out = "before";
    for (const IdRow& row : c.rows) AppendExportLine(out, row.id, row.password, QuoteFor(c.quote), c.separator);
    EXPECT_EQ(out, "before" + c.text);
}

INSTANTIATE_TEST_SUITE_P(Lines, ExportTextTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct PathCase {
    const char* name;
    std::string path;
    char separator;
};

std::ostream& operator<<(std::ostream& os, const PathCase& c) { return os << c.name; }

const PathCase kPathCases[] = {
    {"LowerTab", "/home/u/out.tab", '\t'},
    {"UpperTab", "/home/u/out.TAB", '\t'},
    {"MixedTab", "out.Tab", '\t'},
    {"Csv", "/home/u/out.csv", ','},
    {"Txt", "out.txt", ','},
    {"Tabx", "out.tabx", ','},
    {"Ta", "out.ta", ','},
    {"TrailingDot", "out.tab.", ','},
    {"TwoExtensions", "out.csv.tab", '\t'},
    {"NoExtension", "/home/u/out", ','},
    {"FolderNamedTab", "/home/u/x.tab/out", ','},
    {"WindowsFolderNamedTab", "C:\\data\\x.tab\\out", ','},
    {"WindowsTab", "C:\\data\\out.tab", '\t'},
    {"ColonAfterDot", "x.tab:out", ','},
    {"DotFileTab", ".tab", '\t'},
    {"Empty", "", ','},
    // 表 is 0x95 0x5C: its second byte is the backslash's code.
    {"DoubleByteWithBackslashTrail", "/home/u/\x95\x5C.tab", '\t'},
    {"DoubleByteFolderThenTab", "\x95\x5C\x8E\xA6/out.TAB", '\t'},
    {"DoubleByteNameNoExtension", "x.tab/\x95\x5C", ','},
    // A lead byte takes the byte after it, even a dot.
    {"LeadByteSwallowsDot", "out\x81.tab", ','},
    {"LoneLeadByteAtEnd", "out.tab\x81", ','},
    {"FullWidthLettersAreNotTab", "out.\x82\x73\x82\x60\x82\x61", ','},
};

class SeparatorTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SeparatorTest, FollowsTheExtension) {
    EXPECT_EQ(SeparatorForPath(GetParam().path), GetParam().separator);
}

INSTANTIATE_TEST_SUITE_P(Paths, SeparatorTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct NothingCase {
    const char* name;
    Rows rows;
    bool nothing;
};

std::ostream& operator<<(std::ostream& os, const NothingCase& c) { return os << c.name; }

const NothingCase kNothingCases[] = {
    {"InitialEmptyRow", {IdRow{}}, true},
    {"NoRows", {}, true},
    {"OneEmptyIdPasswordNeverLooked", {{"", "x"}}, true},
    {"OneId", {{"a", "pw"}}, false},
    {"TwoEmptyRows", {IdRow{}, IdRow{}}, false},
};

class NothingToSaveTest : public ::testing::TestWithParam<NothingCase> {};

TEST_P(NothingToSaveTest, OnlyTheLoneEmptyRowIsNothing) {
    EXPECT_EQ(NothingToSave(GetParam().rows), GetParam().nothing);
}

INSTANTIATE_TEST_SUITE_P(Grids, NothingToSaveTest, ::testing::ValuesIn(kNothingCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

class WriteExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("pelq_export_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir_);
    }

    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Put(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static unsigned Mode(const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return static_cast<unsigned>(st.st_mode & 07777);
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
        return names;
    }

    std::filesystem::path dir_;
    const Rows rows_{{"UserID1", "pw1"}, {"", ""}, {"UserID3", "pw3"}};
};

TEST_F(WriteExportTest, NewFileHoldsTheTextAndIsOwnerOnly) {
    const auto path = dir_ / "out.csv";
    WriteExportFile(path, rows_, "\"", ',');
    EXPECT_EQ(Read(path), BuildExportText(rows_, "\"", ','));
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.csv"});  // no temporary left behind
}

TEST_F(WriteExportTest, LongerOldFileLeavesNoTrace) {
    const auto path = dir_ / "out.tab";
    Put(path, std::string(100000, 'o'));
    WriteExportFile(path, rows_, "", '\t');
    EXPECT_EQ(Read(path), "UserID1\tpw1\r\n\t\r\nUserID3\tpw3\r\n");
}

TEST_F(WriteExportTest, ManyRowsAreAllWritten) {
    Rows many;
    for (int i = 0; i < 50000; ++i) many.push_back({"ID" + std::to_string(i), "p" + std::to_string(i)});
    const auto path = dir_ / "many.csv";
    WriteExportFile(path, many, "'", ',');
    EXPECT_EQ(Read(path), BuildExportText(many, "'", ','));
}

TEST_F(WriteExportTest, TargetThatIsAFolderFailsAndStaysAsItWas) {
    const auto target = dir_ / "taken.csv";
    std::filesystem::create_directory(target);
    Put(target / "inside.txt", "old");
    try {
        WriteExportFile(target, rows_, "", ',');
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("taken.csv"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(Read(target / "inside.txt"), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken.csv"});
}

TEST_F(WriteExportTest, UnwritableFolderFailsAndKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const auto path = dir_ / "out.csv";
    Put(path, "old content\r\n");
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(WriteExportFile(path, rows_, "", ','), Error);
    EXPECT_EQ(Read(path), "old content\r\n");
}

TEST_F(WriteExportTest, MissingFolderFailsAndCreatesNothing) {
    const auto path = dir_ / "no-such-folder" / "out.csv";
    EXPECT_THROW(WriteExportFile(path, rows_, "", ','), Error);
    EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace pelq
