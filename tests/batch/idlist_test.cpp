// Reading ID lists: line ends, the first NUL, trimming and the 30-byte cut,
// the streaming splitter against the whole-text result, and the rows the
// engine and the desktop import make of a list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "derive/kigou.h"
#include "derive/password.h"
#include "main/batch/idlist.h"
#include "main/batch/import.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "tests/support/batch_expect.h"
#include "tests/support/md5_paths.h"
#include "tests/support/temp_dir.h"

namespace pelq {
namespace {

using namespace std::string_literals;
using Ids = std::vector<Bytes>;
using test::TextInput;

// The line rule written out as plainly as possible, to compare against.
Ids ReferenceSplit(std::string_view d) {
    // Each pass takes one line, so the number of IDs equals the number of lines begun before the
    // first NUL. Text after the last line end still counts as a line, but a line end at the very
    // end starts no further one: "A\n" gives one ID and "\n\n" gives two empty ones.
    Ids out;
    std::size_t i = 0;
    // A NUL here means that no line has begun, so nothing is added: "\r\0" gives one empty ID, not
    // two.
    while (i < d.size() && d[i] != '\0') {
        std::size_t j = i;
        while (j < d.size() && d[j] != '\r' && d[j] != '\n' && d[j] != '\0') ++j;
        out.emplace_back(IdOfLine(d.substr(i, j - i)));
        i = j;
        // At most one CR and then at most one LF are skipped, in that order. CR LF is thus one
        // line end, while LF CR is two: in "A\n\rB" the LF ends "A", and the CR then ends an empty
        // line before "B".
        if (i < d.size() && d[i] == '\r') ++i;
        if (i < d.size() && d[i] == '\n') ++i;
    }
    return out;
}

// The cuts are offsets into the data, in ascending order and no larger than its size, since each
// piece runs from the previous cut to the next. A cut at 0 or at the end gives an empty piece,
// which must change nothing.
Ids SplitInPieces(std::string_view data, const std::vector<std::size_t>& cuts) {
    Ids out;
    IdListSplitter splitter;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        splitter.Feed(data.substr(from, cut - from), out);
        from = cut;
    }
    splitter.Feed(data.substr(from), out);
    // A last line without a line end is only handed out here, because Feed cannot know whether
    // more of it follows.
    splitter.Finish(out);
    return out;
}

struct SplitCase {
    const char* name;
    std::string data;
    Ids ids;
};

std::ostream& operator<<(std::ostream& os, const SplitCase& c) { return os << c.name; }

// One byte short of the limit, so that tests can choose exactly which byte lands in the thirtieth
// place.
const std::string k29 = "abcdefghijklmnopqrstuvwxyz012";  // 29 bytes
const std::string k40 = "0123456789ABCDEFGHIJabcdefghij0123456789";

// Literals that contain a NUL carry the s suffix; without it the string would be built only up to
// that NUL and the case would test a shorter text. Blank lines keep an empty ID and repeated IDs
// stay, because the rows must match the lines of the list.
const SplitCase kSplitCases[] = {
    {"Empty", "", {}},
    {"NulAtStart", "\0UserID1\r\n"s, {}},
    {"CrLf", "UserID1\r\nUserID2\r\nUserID3\r\n", {"UserID1", "UserID2", "UserID3"}},
    {"CrLfNoLastEnd", "UserID1\r\nUserID2\r\nUserID3", {"UserID1", "UserID2", "UserID3"}},
    {"LoneLf", "UserID1\nUserID2\nUserID3\n", {"UserID1", "UserID2", "UserID3"}},
    {"LoneCr", "UserID1\rUserID2\rUserID3\r", {"UserID1", "UserID2", "UserID3"}},
    {"LfLf", "A\n\nB", {"A", "", "B"}},
    {"LfCr", "A\n\rB", {"A", "", "B"}},
    {"CrCrLf", "A\r\r\nB", {"A", "", "B"}},
    {"CrLfCrLf", "A\r\n\r\nB", {"A", "", "B"}},
    {"MixedEnds", "A\rB\nC\r\nD", {"A", "B", "C", "D"}},
    {"OnlyLf", "\n", {""}},
    {"OnlyCr", "\r", {""}},
    {"OnlyCrLf", "\r\n", {""}},
    {"TwoLf", "\n\n", {"", ""}},
    {"LfCrAlone", "\n\r", {"", ""}},
    {"TwoCr", "\r\r", {"", ""}},
    {"BlankLine", " \t \r\nA", {"", "A"}},
    {"NulInSecondLine", "UserID1\r\nUser\0ID2\r\nUserID3\r\n"s, {"UserID1", "User"}},
    {"NulAfterLf", "A\n\0B\n"s, {"A"}},
    {"NulAfterCr", "A\r\0B"s, {"A"}},
    {"NulAfterCrLf", "A\r\n\0"s, {"A"}},
    {"NulEndsLine", "A\0"s, {"A"}},
    {"NulAfterEmptyLine", "\r\0"s, {""}},
    {"CsvLineIsOneId", "\"UserID1\",\"x\"\r\n", {"\"UserID1\",\"x\""}},
    {"Utf8BomKept", "\xEF\xBB\xBFUserID1\r\n", {"\xEF\xBB\xBFUserID1"}},
    {"Duplicates", "B\nA\nB\n", {"B", "A", "B"}},
    {"Long40", k40 + "\r\n", {k40.substr(0, 30)}},
    {"CutAfterTrim", "   \t" + k40 + "  \n", {k40.substr(0, 30)}},
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// The IDs of the rows the batch engine makes of a whole text.
Ids EngineIds(std::string_view text) {
    Ids ids;
    // The engine derives passwords for the IDs as well, so the job needs a usable length and
    // character set. The passwords are dropped, and only the split into IDs is compared.
    const BatchJob job = test::BatchSettings{"split test", 8, "abc"}.Job();
    for (const IdRow& row : RunRowBatch(TextInput(text), job, text.size())) ids.push_back(row.id);
    return ids;
}

TEST_P(SplitTest, WholeTextGivesTheLinesIds) {
    // The splitter, the engine and the plain reference are each held against the written-out IDs.
    // This also checks the reference, which the random test relies on.
    EXPECT_EQ(SplitInPieces(GetParam().data, {}), GetParam().ids);
    EXPECT_EQ(EngineIds(GetParam().data), GetParam().ids);
    EXPECT_EQ(ReferenceSplit(GetParam().data), GetParam().ids);
}

TEST_P(SplitTest, EveryTwoPieceSplitGivesTheSameIds) {
    const std::string& data = GetParam().data;
    // The cuts include the one between a CR and its LF. For "A\r\n\r\nB" cut at 2, the second
    // piece starts with the LF of the first line end; a splitter that forgot the CR would report
    // an extra empty line.
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        EXPECT_EQ(SplitInPieces(data, {cut}), GetParam().ids) << "cut at " << cut;
    }
}

TEST_P(SplitTest, ByteByByteFeedingGivesTheSameIds) {
    const std::string& data = GetParam().data;
    std::vector<std::size_t> cuts;
    // Cuts start at 1, so each piece holds one byte. Everything the splitter must remember then
    // has to survive from one call to the next.
    for (std::size_t i = 1; i < data.size(); ++i) cuts.push_back(i);
    EXPECT_EQ(SplitInPieces(data, cuts), GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, SplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(IdListSplitter, NothingAfterNulCounts) {
    IdListSplitter splitter;
    Ids out;
    splitter.Feed("A\r\nB", out);
    // "B" is held back because its line has not ended yet; only the NUL in the next piece
    // completes it.
    EXPECT_EQ(out, (Ids{"A"}));
    splitter.Feed("\0C\n"s, out);
    EXPECT_EQ(out, (Ids{"A", "B"}));
    splitter.Feed("D\n", out);  // ignored: the text has ended
    // "B" was already handed out when the NUL came, so Finish must not add it again, nor an empty
    // ID for the text after the NUL.
    splitter.Finish(out);
    EXPECT_EQ(out, (Ids{"A", "B"}));
}

TEST(IdListSplitter, AppendsToWhatTheCallerHolds) {
    IdListSplitter splitter;
    // Feed and Finish add to the vector and never clear it, so a caller can collect the IDs of
    // many pieces in one place.
    Ids out{"kept"};
    splitter.Feed("A\nB", out);
    EXPECT_EQ(out, (Ids{"kept", "A"}));
    splitter.Finish(out);
    EXPECT_EQ(out, (Ids{"kept", "A", "B"}));
}

// Random texts over the bytes that matter, fed in random pieces, against the
// plain statement of the rules.
TEST(IdListSplitter, RandomTextsInRandomPiecesMatchTheRules) {
    // The order matters because the loop below picks by index: 0 to 4 are letters and bytes that
    // get trimmed at the ends, 5 to 7 are the line ends and NUL, and 8 to 10 are a lead byte, a
    // possible trail byte and 0xFF.
    const char alphabet[] = {'a', 'b', ' ', '\t', '\x01', '\r', '\n', '\0', '\x81', '\x40', '\xFF'};
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same texts on every run and a
        // reported round can be repeated. The low 8 bits are shifted out because the low bits of
        // such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string data;
        const std::uint32_t len = next(80);
        // Mostly line content, with line ends and a rare NUL.
        for (std::uint32_t i = 0; i < len; ++i) {
            const std::uint32_t pick = next(100);
            char b = alphabet[next(5)];
            // Out of 100 picks, 12 give CR, 13 LF, 2 NUL and 8 one of the three bytes from index 8
            // on; the other 65 keep the byte drawn above. NUL stays rare because everything after
            // it is ignored, which would leave little to test.
            if (pick < 25) b = pick < 12 ? '\r' : '\n';
            else if (pick < 27) b = '\0';
            else if (pick < 35) b = alphabet[8 + next(3)];
            data.push_back(b);
        }
        // Lines in the random part seldom reach the limit, so every seventh round adds up to 59
        // more bytes without a break to exercise the cut.
        if (round % 7 == 0) data += std::string(next(60), 'x');  // lines past 30 bytes
        std::vector<std::size_t> cuts;
        // Pieces are 1 to 9 bytes long, short enough to split line ends and runs of blanks often.
        // The first cut may be 0, which feeds an empty piece first.
        for (std::size_t at = next(9); at < data.size(); at += 1 + next(9)) cuts.push_back(at);
        // An assertion that ends the test, so one fault does not print thousands of failing
        // rounds.
        ASSERT_EQ(SplitInPieces(data, cuts), ReferenceSplit(data)) << "round " << round;
    }
}

TEST(IdListSplitter, HugeLineGivesItsFirst30Bytes) {
    // A line far longer than any read: only its first 30 kept bytes matter.
    std::string line(8 * 1024 * 1024, 'q');
    // The replacement keeps the length and puts two blanks first. They are trimmed before the 30
    // bytes are counted, so the ID is "x" and 29 times 'q'.
    line.replace(0, 3, "  x");
    Ids out;
    IdListSplitter splitter;
    // The line goes in as 128 pieces of 64 KiB, none with a line end. The ID must stay at its
    // first 30 bytes while the rest passes by.
    for (std::size_t at = 0; at < line.size(); at += 65536) {
        splitter.Feed(std::string_view(line).substr(at, 65536), out);
    }
    splitter.Feed("\nnext", out);
    splitter.Finish(out);
    EXPECT_EQ(out, (Ids{"x" + std::string(29, 'q'), "next"}));
}

struct TrimCase {
    const char* name;
    std::string line;
    std::string id;
};

std::ostream& operator<<(std::ostream& os, const TrimCase& c) { return os << c.name; }

// Bytes up to 0x20 are trimmed at both ends, but 0x7F and the bytes from 0x80 up stay, so the
// comparison must treat bytes as unsigned. Trimming comes before the cut: 29 letters and four
// blanks give 29 bytes, while 29 letters, a blank and "b" give 30 bytes ending in that blank. The
// cut counts bytes and may halve a double-byte character. Some literals are split in two because a
// hex escape would otherwise take the letters "abc" as further digits.
const TrimCase kTrimCases[] = {
    {"Plain", "UserID1", "UserID1"},
    {"SpacesAndTabsAround", " \t UserID1 \t", "UserID1"},
    {"InnerSpaceStays", "  User ID1  ", "User ID1"},
    {"ControlBytesTrimmed",
     "\x01\x1F"
     "abc\x0B\x20",
     "abc"},
    {"DelIsKept",
     "\x7F"
     "abc\x7F",
     "\x7F"
     "abc\x7F"},
    {"HighBytesKept",
     "\x80"
     "abc\xFF",
     "\x80"
     "abc\xFF"},
    {"OnlyBlanks", " \t\x01 ", ""},
    {"Empty", "", ""},
    {"Exactly30", k40.substr(0, 30), k40.substr(0, 30)},
    {"Cut40To30", k40, k40.substr(0, 30)},
    {"LeadingBlanksDoNotCount", std::string(50, ' ') + "abc", "abc"},
    {"DoubleByteCutInHalf", k29 + "\x82\xA0", k29 + "\x82"},
    {"DoubleByteJustFits", k29.substr(0, 28) + "\x82\xA0", k29.substr(0, 28) + "\x82\xA0"},
    {"FullWidthSpaceAtEndKept", "abc\x81\x40", "abc\x81\x40"},
    {"FullWidthSpaceAtStartKept",
     " \x81\x40"
     "abc",
     "\x81\x40"
     "abc"},
    {"CutMayEndInBlank", k29 + " b", k29 + " "},
    {"TrailingBlanksBeyond30Dropped", k29 + "    ", k29},
    {"InnerBlanksUpTo30", "a" + std::string(100, ' ') + "b", "a" + std::string(29, ' ')},
    {"BlankAt31ThenKeptByte", k29 + "z" + " " + "y", k29 + "z"},
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, TrimsThenCuts) { EXPECT_EQ(IdOfLine(GetParam().line), GetParam().id); }

TEST_P(TrimTest, SplitterGivesTheSameIdInAnyPieces) {
    const std::string data = GetParam().line + "\r\n";
    // A cut inside a run of blanks is the hard case: the splitter cannot yet know whether the
    // blanks end the line and are dropped, or whether a kept byte follows and makes them part of
    // the ID.
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        EXPECT_EQ(SplitInPieces(data, {cut}), Ids{GetParam().id}) << "cut at " << cut;
    }
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < data.size(); ++i) cuts.push_back(i);
    EXPECT_EQ(SplitInPieces(data, cuts), Ids{GetParam().id});
}

INSTANTIATE_TEST_SUITE_P(Ids, TrimTest, ::testing::ValuesIn(kTrimCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Derivation over a list.

const Bytes kPass = "batch-test-pass";
const Bytes kChars = "2345678acefghkrsuwxyz";

BatchJob RowJob(int length, std::string_view chars) {
    return test::BatchSettings{kPass, length, chars}.Job();
}

TEST(RowBatch, EmptyIdGetsEmptyPasswordAndOthersTheirDerivation) {
    const std::vector<IdRow> rows =
        RunRowBatch(TextInput("UserID1\r\n\r\nUserID2\nUserID1"), RowJob(8, kChars));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (IdRow{"UserID1", DerivePassword(kPass, "UserID1", 8, kChars)}));
    EXPECT_EQ(rows[1], IdRow{});
    EXPECT_EQ(rows[2], (IdRow{"UserID2", DerivePassword(kPass, "UserID2", 8, kChars)}));
    // The password depends only on the ID and the settings, not on the position in the list, so a
    // repeated ID gets the same one.
    EXPECT_EQ(rows[3], rows[0]);
    EXPECT_EQ(rows[0].password.size(), 8u);
}

TEST(RowBatch, EmptyIdsNeedNoCharacterSet) {
    // An empty ID is never derived, so an empty set cannot fail on it.
    const std::vector<IdRow> rows = RunRowBatch(TextInput("\n \t\r\n"), RowJob(8, ""));
    EXPECT_EQ(rows, (std::vector<IdRow>{IdRow{}, IdRow{}}));
}

// ---- ListDeriver: lists derived a group at a time on every path

constexpr int kLength = 12;

// ID `i` of a list of every shape: ASCII, exactly 30 bytes, double-byte
// characters (30 bytes of them too), a character cut at byte 30, broken
// CP932, one byte.
Bytes IdOfShape(std::size_t i) {
    // The fixed-length shapes fill up to their size around this number, so they stay 30 bytes long
    // however many digits it has.
    const std::string n = std::to_string(i);
    Bytes id;
    switch (i % 8) {
    case 0: return "UserID" + n;
    case 1: return std::string(30 - n.size(), 'a') + n;
    case 2: return "\x83\x65\x83\x58\x83\x67" + n;  // テスト
    case 3:                                         // 15 double-byte characters
        // The second byte runs from 0x9F to at most 0xEE (0x9F + 79), so each pair is a whole
        // double-byte character and 15 of them fill the 30 bytes exactly. Both i and k shift it,
        // so neighbouring characters differ.
        for (std::size_t k = 0; k < 15; ++k)
            id += "\x82" + std::string(1, static_cast<char>(0x9F + (i + k) % 80));
        return id;
    case 4: return std::string(29 - n.size(), 'c') + n + "\x82";  // 30 bytes, the last a lead byte
    case 5: return n + "\x81";
    // Only the last digit is left, so 14 gives "4". Such IDs repeat within a longer list.
    case 6: return n.substr(n.size() - 1);
    default: return "\x80 \xFD" + n + "\x81\x1F";
    }
}

// With another start the same count of IDs begins at another shape, which changes the shapes that
// share a group.
Ids IdsOfShapes(std::size_t count, std::size_t first = 0) {
    Ids ids;
    for (std::size_t i = 0; i < count; ++i) ids.push_back(IdOfShape(first + i));
    return ids;
}

// The rows of the IDs through a ListDeriver, Finish() called after the IDs
// at `finishAfter` (and at the end). Each ID's bytes are overwritten once
// it is added; an empty ID is a view of no bytes pointing nowhere.
std::vector<IdRow> Derived(const Ids& ids, Md5Path path, int length = kLength,
                           std::string_view chars = kChars,
                           const std::vector<std::size_t>& finishAfter = {}) {
    std::vector<IdRow> rows;
    // The callback copies both views into the row, so the rows do not depend on how long the
    // deriver keeps those bytes.
    ListDeriver deriver(kPass, length, chars, path, [&rows](std::string_view id, std::string_view password) {
        rows.push_back(IdRow{Bytes(id), Bytes(password)});
    });
    for (std::size_t i = 0; i < ids.size(); ++i) {
        Bytes id = ids[i];  // a view that lasts only for the call, as the splitter's
        deriver.Add(id.empty() ? std::string_view{} : std::string_view(id));  // empty: pointing nowhere
        // Assigning the same length reuses the string's storage, so a deriver that kept the view
        // instead of the bytes would later read question marks and give a wrong row.
        id.assign(id.size(), '?');
        // Finish in the middle must hand out the IDs still waiting and leave the deriver ready for
        // more, with the order unchanged.
        if (std::find(finishAfter.begin(), finishAfter.end(), i) != finishAfter.end()) deriver.Finish();
    }
    // IDs that do not fill a whole group may still be waiting at the end; without this call their
    // rows would be missing.
    deriver.Finish();
    return rows;
}

std::vector<IdRow> Reference(const Ids& ids, int length = kLength, std::string_view chars = kChars) {
    return test::RowsOf(ids, kPass, length, chars);
}

class ListDeriverTest : public test::Md5PathTest {};

// Every tail from 1 to kMd5Lanes - 1 IDs, alone and after full groups.
TEST_P(ListDeriverTest, EveryCountOfIdsGivesTheirPasswordsInOrder) {
    for (std::size_t count = 0; count <= 3 * kMd5Lanes + 1; ++count) {
        // Passing the count as the start too makes each list begin at another shape, so the
        // leftover IDs after the full groups are not always of the same kinds.
        const Ids ids = IdsOfShapes(count, count);
        EXPECT_EQ(Derived(ids, GetParam()), Reference(ids)) << count << " IDs";
    }
}

// Runs of empty IDs, IDs over 30 bytes and both, put at every edge of a
// group; patterns of IDs and empty IDs that fill the waiting room before a
// group is full.
TEST_P(ListDeriverTest, EmptyAndOverlongIdsAtGroupEdgesKeepTheirPlaces) {
    const Bytes overlong = "an ID far longer than the thirty bytes of a list's ID";
    const Bytes overlongDoubleByte = std::string(40, '\x82') + "\xA0";
    // The runs of empty IDs are one shorter than a group, exactly a group and one longer, and then
    // far longer. Empty IDs need no derivation but must come out in their places between the
    // derived ones.
    const std::vector<Ids> inserts = {
        Ids(1, ""),
        Ids(2, ""),
        Ids(kMd5Lanes - 1, ""),
        Ids(kMd5Lanes, ""),
        Ids(kMd5Lanes + 1, ""),
        Ids(64, ""),
        Ids(70, ""),
        {overlong},
        {"", overlong, ""},
        {overlongDoubleByte, overlong},
    };
    const Ids base = IdsOfShapes(3 * kMd5Lanes);
    const std::size_t L = kMd5Lanes;
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{1}, L - 1, L, L + 1, 2 * L - 1, 2 * L, 2 * L + 1, 3 * L - 1, 3 * L}) {
        for (std::size_t k = 0; k < inserts.size(); ++k) {
            Ids ids = base;
            ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), inserts[k].begin(), inserts[k].end());
            EXPECT_EQ(Derived(ids, GetParam()), Reference(ids)) << "insert " << k << " at " << at;
        }
    }
    for (std::size_t empties = 1; empties <= 3; ++empties) {
        Ids ids;
        for (std::size_t i = 0; i < 3 * kMd5Lanes; ++i) {
            ids.push_back(IdOfShape(i));
            ids.insert(ids.end(), empties, "");
        }
        EXPECT_EQ(Derived(ids, GetParam()), Reference(ids)) << empties << " empty IDs after each";
        // One more empty ID at the front shifts the whole pattern by one place against whatever
        // the deriver holds back.
        ids.insert(ids.begin(), "");
        EXPECT_EQ(Derived(ids, GetParam()), Reference(ids)) << empties << " empty IDs after each, one first";
    }
}

// Random lists of every kind of ID, Finish() called now and then on the way.
TEST_P(ListDeriverTest, RandomListsGiveTheirPasswordsInOrder) {
    // The generator's output is fixed by the C++ standard and the seed is constant, so a failing
    // round comes back on every run.
    std::mt19937 rng(2112);
    for (int round = 0; round < 200; ++round) {
        Ids ids(rng() % 160);
        for (Bytes& id : ids) {
            const auto kind = rng() % 10;
            // Three kinds in ten stay empty, so most lists mix IDs that need a derivation with
            // ones that do not.
            if (kind < 3) continue;  // empty
            id = IdOfShape(rng() % 1000);
            if (kind == 3) id += std::string(rng() % 40, 'q');  // over 30 bytes, now and then
        }
        std::vector<std::size_t> finishAfter;
        // The remainder by the list's size needs a list that is not empty. Three positions are
        // drawn, and they may coincide, which then means a single Finish there.
        if (!ids.empty() && round % 2 == 0) {
            for (int i = 0; i < 3; ++i) finishAfter.push_back(rng() % ids.size());
        }
        // Lengths run from -1 to 30, so 0 and a negative one occur as well. What those should give
        // is taken from the reference, not stated here.
        const int length = static_cast<int>(rng() % 32) - 1;
        EXPECT_EQ(Derived(ids, GetParam(), length, kChars, finishAfter), Reference(ids, length))
            << "round " << round << ": " << ids.size() << " IDs, length " << length;
    }
}

// The rows handed on before a failure and the failure itself are those of
// PasswordOfId called on each ID in turn: empty IDs need no derivation, so
// they go out before the first ID fails.
TEST_P(ListDeriverTest, FailsWhereAndAsPasswordOfIdFails) {
    struct Outcome {
        std::vector<IdRow> rows;
        std::string error;
    };
    const std::vector<Ids> lists = {
        {"", "UserID1"},
        {"", "", "UserID1", ""},
        {"", std::string(40, 'x')},
        {"UserID1"},
        IdsOfShapes(2 * kMd5Lanes),
        [] {  // an empty ID, then a full group
            Ids ids = IdsOfShapes(kMd5Lanes);
            ids.insert(ids.begin(), "");
            return ids;
        }(),
        [] {
            Ids ids(kMd5Lanes + 3, "");
            ids.push_back("UserID1");
            return ids;
        }(),
        {"", ""},
    };
    // Two settings that make a derivation fail: a length one above the maximum, and an empty
    // character set. The last list holds only empty IDs, so with it nothing fails and both error
    // texts stay empty.
    for (const auto& [length, chars] : {std::pair<int, std::string_view>{kMaxPasswordLength + 1, kChars},
                                        std::pair<int, std::string_view>{8, ""}}) {
        for (std::size_t k = 0; k < lists.size(); ++k) {
            Outcome want;
            try {
                // The password is worked out before the row is added, so the ID that fails leaves
                // no row and the loop ends with the rows before it.
                for (const Bytes& id : lists[k])
                    want.rows.push_back(IdRow{id, PasswordOfId(id, kPass, length, chars)});
            } catch (const Error& e) {
                want.error = e.what();
            }
            // Declared before the deriver because the callback holds a reference to it.
            Outcome got;
            ListDeriver deriver(kPass, length, chars, GetParam(),
                                [&got](std::string_view id, std::string_view password) {
                                    got.rows.push_back(IdRow{Bytes(id), Bytes(password)});
                                });
            try {
                // The error may come from Add, once enough IDs are waiting, or only from Finish.
                // Both calls stand in the one try block, since just the rows and the message have
                // to agree, not the moment.
                for (const Bytes& id : lists[k]) deriver.Add(id);
                deriver.Finish();
            } catch (const Error& e) {
                got.error = e.what();
            }
            EXPECT_EQ(got.rows, want.rows) << "list " << k << ", length " << length;
            EXPECT_EQ(got.error, want.error) << "list " << k << ", length " << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ListDeriverTest, ::testing::ValuesIn(kMd5Paths), test::PathName);

class ImportTest : public ::testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(ImportTest, ReadsTrimsCutsAndDerivesEveryLine) {
    // Four lines: one with a leading blank, an empty one, one of 40 bytes and one ended by a NUL.
    // The s suffix keeps the NUL and the text after it in the file.
    const std::string content = " UserID1\r\n\r\n" + k40 + "\nUser\0rest"s;
    const auto path = dir_.Put("ids.txt", content);
    const std::vector<IdRow> rows = ImportIdFile(path, kPass, 10, kChars);
    EXPECT_EQ(rows,
              (std::vector<IdRow>{{"UserID1", DerivePassword(kPass, "UserID1", 10, kChars)},
                                  {},
                                  {k40.substr(0, 30), DerivePassword(kPass, k40.substr(0, 30), 10, kChars)},
                                  {"User", DerivePassword(kPass, "User", 10, kChars)}}));
}

TEST_F(ImportTest, FileWithoutLinesGivesNoRows) {
    // A file without a line gives no rows at all, unlike one holding a single line end, which
    // would give one empty row. A NUL as the first byte hides the whole line behind it.
    EXPECT_TRUE(ImportIdFile(dir_.Put("empty.txt", ""), kPass, 8, kChars).empty());
    EXPECT_TRUE(ImportIdFile(dir_.Put("nul.txt", "\0A\r\n"s), kPass, 8, kChars).empty());
}

TEST_F(ImportTest, MissingFileThrowsNamingIt) {
    const auto path = dir_ / "missing-list.txt";
    try {
        ImportIdFile(path, kPass, 8, kChars);
        FAIL() << "no error";
    } catch (const Error& e) {
        // The whole message is compared: the path comes first, then the system's reason in
        // brackets, so the user sees both which file failed and why.
        EXPECT_EQ(std::string(e.what()), "cannot read " + path.string() + " (No such file or directory)");
    }
}

TEST_F(ImportTest, DerivationFailureThrowsNamingTheFile) {
    const auto path = dir_.Put("list-for-empty-set.txt", "UserID1\r\n");
    try {
        // The file can be read, but its one ID is not empty, so the derivation needs a character
        // and fails on the empty set.
        ImportIdFile(path, kPass, 8, "");
        FAIL() << "no error";
    } catch (const Error& e) {
        // The import wraps the derivation's own message in brackets behind the file's path, so
        // neither the cause nor the file is lost.
        EXPECT_EQ(std::string(e.what()), "cannot derive the passwords of " + path.string() +
                                             " (there are no characters to make passwords of; set the "
                                             "characters to use again in the settings)");
    }
}

}  // namespace
}  // namespace pelq
