// The export file's bytes, the extension rule for the separator, and the
// all-or-nothing write.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "main/batch/export.h"
#include "platform/error.h"
#include "tests/support/batch_expect.h"
#include "tests/support/temp_dir.h"

namespace pelq {
namespace {

using Rows = std::vector<IdRow>;
using test::ModeOf;
using test::ReadBytes;
using test::WriteBytes;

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

// The quote goes around both fields even when they are empty, and nothing inside a field is
// escaped: with double quotes the ID a"b is written as "a"b", its own quote left single. Each row,
// the last included, ends in CR LF, while an empty list gives no bytes at all.
const LineCase kLineCases[] = {
    {"NoQuoteComma", QuoteMode::NoQuote, ',', {{"UserID1", "k3xr7h2a"}}, "UserID1,k3xr7h2a\r\n"},
    {"DoubleQuoteTab",
     QuoteMode::DoubleQuote,
     '\t',
     {{"UserID1", "k3xr7h2a"}},
     "\"UserID1\"\t\"k3xr7h2a\"\r\n"},
    {"SingleQuoteComma", QuoteMode::SingleQuote, ',', {{"UserID1", "k3xr7h2a"}}, "'UserID1','k3xr7h2a'\r\n"},
    {"NoQuoteTab", QuoteMode::NoQuote, '\t', {{"a", "b"}}, "a\tb\r\n"},
    {"TwoEmptyRowsNoQuote", QuoteMode::NoQuote, ',', {IdRow{}, IdRow{}}, ",\r\n,\r\n"},
    {"TwoEmptyRowsDoubleQuote",
     QuoteMode::DoubleQuote,
     ',',
     {IdRow{}, IdRow{}},
     "\"\",\"\"\r\n\"\",\"\"\r\n"},
    {"CommaInIdNotEscaped", QuoteMode::NoQuote, ',', {{"a,b", "pw"}}, "a,b,pw\r\n"},
    {"QuoteInIdNotDoubled", QuoteMode::DoubleQuote, ',', {{"a\"b", "pw"}}, "\"a\"b\",\"pw\"\r\n"},
    {"BytesAsTheyStand",
     QuoteMode::SingleQuote,
     '\t',
     {{"\x83\x65\x83\x58\x83\x67", "\x81\x40x"}},
     "'\x83\x65\x83\x58\x83\x67'\t'\x81\x40x'\r\n"},
    {"RowsInOrder", QuoteMode::NoQuote, ',', {{"1", "a"}, {"", ""}, {"3", "c"}}, "1,a\r\n,\r\n3,c\r\n"},
    {"NoRows", QuoteMode::DoubleQuote, ',', {}, ""},
};

class ExportTextTest : public ::testing::TestWithParam<LineCase> {
protected:
    // GoogleTest builds a new fixture object for each test, so no case shares this member with
    // another.
    test::TempDir dir_;
};

TEST_P(ExportTextTest, FileHoldsExactBytes) {
    const LineCase& c = GetParam();
    const auto path = dir_ / "out.csv";
    WriteExportFile(path, c.rows, QuoteFor(c.quote), c.separator);
    // The comparison is on raw bytes, so a changed line end or a re-encoded double-byte character
    // would show up here.
    EXPECT_EQ(ReadBytes(path), c.text);
}

TEST_P(ExportTextTest, AppendedLinesMakeTheSameText) {
    const LineCase& c = GetParam();
    // The text already in the buffer shows that a line is added behind what the caller holds and
    // never replaces it.
    Bytes out = "before";
    for (const IdRow& row : c.rows)
        AppendExportLine(out, row.id, row.password, QuoteFor(c.quote), c.separator);
    EXPECT_EQ(out, "before" + c.text);
}

INSTANTIATE_TEST_SUITE_P(Lines, ExportTextTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The engine hands an empty ID's password on as a view of no bytes that may
// point nowhere (the sanitizer build sees a copy from a null pointer).
TEST(ExportLine, ViewsPointingNowhereGiveEmptyFields) {
    Bytes out;
    AppendExportLine(out, "UserID1", std::string_view{}, QuoteFor(QuoteMode::DoubleQuote), ',');
    // Here the quote is a null view too, so only the separator and the line end remain: a tab and
    // CR LF.
    AppendExportLine(out, std::string_view{}, std::string_view{}, std::string_view{}, '\t');
    EXPECT_EQ(out, "\"UserID1\",\"\"\r\n\t\r\n");
}

struct PathCase {
    const char* name;
    std::string path;
    char separator;
};

std::ostream& operator<<(std::ostream& os, const PathCase& c) { return os << c.name; }

// Only the last extension counts, compared without regard to ASCII case, and a dot counts only if
// no slash, backslash or colon follows it. So "out.csv.tab" gives a tab, while "x.tab/out" and
// "x.tab:out" give a comma. Double-byte characters must be stepped over whole: in "out\x81.tab"
// the byte 0x81 takes the dot as its second byte, which leaves no dot to start an extension, hence
// the comma.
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

// A single row counts as nothing as soon as its ID is empty, whatever its password holds. Two
// empty rows do count as something to save, so the rule depends on the number of rows and not on
// whether every row is blank.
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
    test::TempDir dir_;
    // The empty middle row makes each expected text include a line of bare quotes or a bare
    // separator.
    const Rows rows_{{"UserID1", "pw1"}, {"", ""}, {"UserID3", "pw3"}};
};

TEST_F(WriteExportTest, NewFileHoldsTheTextAndIsOwnerOnly) {
    const auto path = dir_ / "out.csv";
    WriteExportFile(path, rows_, "\"", ',');
    EXPECT_EQ(ReadBytes(path), "\"UserID1\",\"pw1\"\r\n\"\",\"\"\r\n\"UserID3\",\"pw3\"\r\n");
    // The file holds passwords in plain text, so group and others get no access to it.
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"out.csv"});  // no temporary left behind
}

TEST_F(WriteExportTest, LongerOldFileLeavesNoTrace) {
    const auto path = dir_ / "out.tab";
    // The new text is only 29 bytes long. Writing over the start of the old 100000 bytes without
    // cutting the rest would leave a tail of 'o' that the comparison catches.
    WriteBytes(path, std::string(100000, 'o'));
    WriteExportFile(path, rows_, "", '\t');
    EXPECT_EQ(ReadBytes(path), "UserID1\tpw1\r\n\t\r\nUserID3\tpw3\r\n");
}

TEST_F(WriteExportTest, ManyRowsAreAllWritten) {
    Rows many;
    // The text comes to 977780 bytes, enough to show a write that stops early or loses a part
    // between chunks. IDs and passwords carry the row number, so a missing or swapped row changes
    // the text.
    for (int i = 0; i < 50000; ++i) many.push_back({"ID" + std::to_string(i), "p" + std::to_string(i)});
    const auto path = dir_ / "many.csv";
    WriteExportFile(path, many, "'", ',');
    EXPECT_EQ(ReadBytes(path), test::ExportOf(many, "'", ','));
}

TEST_F(WriteExportTest, TargetThatIsAFolderFailsAndStaysAsItWas) {
    const auto target = dir_ / "taken.csv";
    std::filesystem::create_directory(target);
    // The file inside lets the test tell an untouched folder from one that was removed and created
    // again.
    WriteBytes(target / "inside.txt", "old");
    try {
        WriteExportFile(target, rows_, "", ',');
        // Reached only if the call returns normally. An exception of a type other than Error is
        // not caught below and fails the test as well.
        FAIL() << "no error";
    } catch (const Error& e) {
        // The message must name the target so that the user can tell which file was not written.
        EXPECT_NE(std::string(e.what()).find("taken.csv"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(ReadBytes(target / "inside.txt"), "old");
    // Nothing but the folder may remain, so a temporary file made before the failure has to be
    // removed again.
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"taken.csv"});
}

TEST_F(WriteExportTest, UnwritableFolderFailsAndKeepsTheOldFile) {
    // Root is not bound by the permission bits, so the write would succeed and the expected error
    // would not come. The skip also leaves the test before anything is changed.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const auto path = dir_ / "out.csv";
    WriteBytes(path, "old content\r\n");
    // Without write permission no new name can be created in the folder, while read and execute
    // still let the old file be opened for the check below. Overwriting the old file in place
    // would need no write permission on the folder, so the expected error depends on the writer
    // needing a new entry there.
    std::filesystem::permissions(dir_.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(WriteExportFile(path, rows_, "", ','), Error);
    EXPECT_EQ(ReadBytes(path), "old content\r\n");
}

TEST_F(WriteExportTest, MissingFolderFailsAndCreatesNothing) {
    const auto path = dir_ / "no-such-folder" / "out.csv";
    EXPECT_THROW(WriteExportFile(path, rows_, "", ','), Error);
    // The writer does not create missing parent folders, so the temporary directory stays empty.
    EXPECT_TRUE(dir_.Names().empty());
}

}  // namespace
}  // namespace pelq
