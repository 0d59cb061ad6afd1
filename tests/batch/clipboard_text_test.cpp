// Clipboard text of a selected block of the grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/batch/clipboard_text.h"

namespace pelq {
namespace {

using Rows = std::vector<IdRow>;

// The third row is empty on purpose: a selection that crosses it must still give a line for it, so
// pasted rows keep their positions.
const Rows kFive{{"U1", "p1"}, {"U2", "p2"}, {"", ""}, {"U4", "p4"}, {"U5", "p5"}};

struct CopyCase {
    const char* name;
    Rows rows;
    // Zero-based cell bounds, both ends included; column 0 is the ID and column 1 the password.
    // For example 1, 1, 1, 3 takes the passwords of rows 1 to 3: "p2", an empty cell and "p4",
    // each followed by CR LF.
    int left, top, right, bottom;
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const CopyCase& c) { return os << c.name; }

const CopyCase kCopyCases[] = {
    {"SelectAll", kFive, 0, 0, 1, 4, "U1\tp1\r\nU2\tp2\r\n\t\r\nU4\tp4\r\nU5\tp5\r\n"},
    {"OneCell", kFive, 1, 3, 1, 3, "p4\r\n"},
    {"PasswordsOfRows2To4", kFive, 1, 1, 1, 3, "p2\r\n\r\np4\r\n"},
    {"IdColumnOnly", kFive, 0, 0, 0, 1, "U1\r\nU2\r\n"},
    {"EmptyRowBothColumns", kFive, 0, 2, 1, 2, "\t\r\n"},
    {"BeforeImportOneCell", {IdRow{}}, 0, 0, 0, 0, "\r\n"},
    {"BeforeImportSelectAll", {IdRow{}}, 0, 0, 1, 0, "\t\r\n"},
    {"CellsUnchanged", {{"a\t\"b\"", "x,y"}}, 0, 0, 1, 0, "a\t\"b\"\tx,y\r\n"},
};

class ClipboardTextTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ClipboardTextTest, TabBetweenCellsCrLfAfterEveryRow) {
    const CopyCase& c = GetParam();
    EXPECT_EQ(BuildClipboardText(c.rows, c.left, c.top, c.right, c.bottom), c.text);
}

INSTANTIATE_TEST_SUITE_P(Selections, ClipboardTextTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(ClipboardText, RowsBeyondTheGridReadAsEmptyCells) {
    // kFive ends at row 4, so bottom 5 asks for one row more. That row comes out as two empty
    // cells, a lone tab and CR LF.
    EXPECT_EQ(BuildClipboardText(kFive, 0, 4, 1, 5), "U5\tp5\r\n\t\r\n");
}

}  // namespace
}  // namespace pelq
