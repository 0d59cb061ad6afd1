// A UTF-8 list reaches the batch as its CP932 form. Whatever the sizes of the
// reads beneath the decoder and of the pulls above it, the CP932 text must
// be the same, a character cut at a read edge must be taken up whole, and a
// failure must name the line it is on, counted as the batch counts lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "derive/password.h"
#include "main/batch/batch.h"
#include "main/batch/batch_encoding.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "tests/support/batch_expect.h"

namespace pelq::test {
namespace {

using namespace std::string_literals;

// A source that hands out `text` at most `piece` bytes a time.
BatchInput PiecesOf(const std::string& text, std::size_t piece) {
    return [text, piece, pos = std::size_t{0}](char* to, std::size_t room) mutable {
        const std::size_t n = std::min({piece, room, text.size() - pos});
        text.copy(to, n, pos);
        pos += n;
        return n;
    };
}

// Everything the decoder hands on, pulled `room` bytes at a time.
std::string Drain(const BatchInput& input, std::size_t room) {
    std::string out;
    std::vector<char> buffer(room);
    while (const std::size_t n = input(buffer.data(), room)) out.append(buffer.data(), n);
    return out;
}

// Reads below the decoder, its own reads (raised to its minimum of 4), and
// pulls above it: 1 and 2 put every character of these inputs across some edge.
constexpr std::size_t kPieces[] = {1, 2, 3, 5, 1 << 20};
constexpr std::size_t kReadBytes[] = {1, 5, 0};
constexpr std::size_t kRooms[] = {1, 2, 7, 1 << 16};

struct Expect {
    std::optional<std::string> cp932;  // nullopt: the list fails
    std::uint64_t line = 0;
    ListLineError::Kind kind = ListLineError::Kind::NotUtf8;
};

Expect Gives(std::string cp932) { return {std::move(cp932)}; }
Expect FailsNotUtf8(std::uint64_t line) { return {std::nullopt, line, ListLineError::Kind::NotUtf8}; }
Expect FailsNotCp932(std::uint64_t line) { return {std::nullopt, line, ListLineError::Kind::NotCp932}; }

struct DecodeCase {
    const char* name;
    std::string utf8;
    Expect expect;
};

std::ostream& operator<<(std::ostream& os, const DecodeCase& c) { return os << c.name; }

class Utf8ListTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8ListTest, GivesTheCp932FormOrNamesTheLine) {
    const DecodeCase& c = GetParam();
    for (const std::size_t piece : kPieces) {
        for (const std::size_t readBytes : kReadBytes) {
            for (const std::size_t room : kRooms) {
                SCOPED_TRACE("piece " + std::to_string(piece) + ", read " + std::to_string(readBytes) +
                             ", room " + std::to_string(room));
                const BatchInput input = Utf8ListInput(PiecesOf(c.utf8, piece), "ids.txt", readBytes);
                if (c.expect.cp932) {
                    EXPECT_EQ(Drain(input, room), *c.expect.cp932);
                    continue;
                }
                try {
                    Drain(input, room);
                    ADD_FAILURE() << "no failure";
                } catch (const ListLineError& e) {
                    EXPECT_EQ(e.Line(), c.expect.line) << e.what();
                    EXPECT_EQ(e.Problem(), c.expect.kind) << e.what();
                    const std::string_view message = c.expect.kind == ListLineError::Kind::NotUtf8
                                                         ? ": not valid UTF-8"
                                                         : ": a character CP932 cannot represent";
                    EXPECT_TRUE(std::string_view(e.what()).starts_with(
                        "ids.txt, line " + std::to_string(c.expect.line) + std::string(message)))
                        << e.what();
                }
            }
        }
    }
}

const std::string kBom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Lists, Utf8ListTest,
    ::testing::Values(
        DecodeCase{"Empty", "", Gives("")},
        DecodeCase{"Ascii", "UserID1\r\nUserID2\n  padded\t\n", Gives("UserID1\r\nUserID2\n  padded\t\n")},
        DecodeCase{"DoubleByte", "テスト\r\nパスワード",
                   Gives("\x83\x65\x83\x58\x83\x67\r\n\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68")},
        DecodeCase{"HalfWidthKatakana", "ｱｲｳﾞ\n", Gives("\xB1\xB2\xB3\xDE\n")},
        DecodeCase{"FullWidthSpaceStays", "\u3000ID\u3000\n", Gives("\x81\x40ID\x81\x40\n")},
        DecodeCase{"Mixed", "a漢bｱc",
                   Gives("a\x8A\xBF"
                         "b\xB1"
                         "c")},
        DecodeCase{"BomDropped", kBom + "A\r\nB", Gives("A\r\nB")},
        DecodeCase{"BomBeforeDoubleByte", kBom + "テ", Gives("\x83\x65")},
        DecodeCase{"BomAlone", kBom, Gives("")}, DecodeCase{"BomThenLineEnd", kBom + "\r\n", Gives("\r\n")},
        DecodeCase{"LineEndMixes", "a\r\nb\rc\nd\n\re\r\r\nf\n", Gives("a\r\nb\rc\nd\n\re\r\r\nf\n")},
        DecodeCase{"ControlBytesPass", "\x01\x1F\x7F\t\n", Gives("\x01\x1F\x7F\t\n")},
        DecodeCase{"NulEndsTheList", "a\nb\0c\n"s, Gives("a\nb")},
        DecodeCase{"NulAtTheStart", "\0abc"s, Gives("")},
        DecodeCase{"AfterTheNulNothingIsChecked", "a\n\0\xFF\xF0\x9F\x98\x80"s, Gives("a\n")},
        DecodeCase{"BomThenNul", kBom + "\0x"s, Gives("")},
        // The first line, and what CR LF, CR, LF and LF CR make of the count.
        DecodeCase{"InvalidOnTheFirstLine", "ab\xFF\n", FailsNotUtf8(1)},
        DecodeCase{"InvalidAfterCrLf", "a\r\nb\r\n\xC3(", FailsNotUtf8(3)},
        DecodeCase{"InvalidAfterLoneCr", "a\rb\r\xFF", FailsNotUtf8(3)},
        DecodeCase{"InvalidAfterLfCr", "a\n\r\xFF", FailsNotUtf8(3)},
        DecodeCase{"InvalidAfterCrCrLf", "a\r\r\n\xFF", FailsNotUtf8(3)},
        DecodeCase{"InvalidAfterEmptyLines", "\n\n\n\n x\xFF", FailsNotUtf8(5)},
        DecodeCase{"LoneTrailByte", "ok\n\x80", FailsNotUtf8(2)},
        DecodeCase{"Overlong", "\xC0\x80", FailsNotUtf8(1)},
        DecodeCase{"Surrogate", "x\n\xED\xA0\x80", FailsNotUtf8(2)},
        DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", FailsNotUtf8(1)},
        DecodeCase{"CutAtTheEnd", "a\n\xE3\x81", FailsNotUtf8(2)},
        DecodeCase{"CutByALineEnd", "\xE3\x81\nb", FailsNotUtf8(1)},
        DecodeCase{"CutByTheNul", "a\n\xE3\x81\0b"s, FailsNotUtf8(2)},
        DecodeCase{"BomCutAtTheEnd", "\xEF\xBB", FailsNotUtf8(1)},
        DecodeCase{"BomIsCountedNowhere", kBom + "a\n\xFF", FailsNotUtf8(2)},
        DecodeCase{"Emoji", "ok\r\nok\r\n\xF0\x9F\x98\x80", FailsNotCp932(3)},
        DecodeCase{"LatinAccent", "caf\xC3\xA9", FailsNotCp932(1)},
        DecodeCase{"BomOnlyAtTheVeryStart", "a\n" + kBom + "b", FailsNotCp932(2)},
        DecodeCase{"SecondBomAfterTheFirst", kBom + kBom, FailsNotCp932(1)}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Utf8List, NamesTheCharacterWithoutACp932Form) {
    try {
        Drain(Utf8ListInput(PiecesOf("a\n\xF0\x9F\x98\x80", 1), "standard input"), 1);
        FAIL() << "no failure";
    } catch (const ListLineError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "standard input, line 2: a character CP932 cannot represent (U+1F600)");
    }
}

// ---- through the engine

constexpr const char* kPass = "utf-8 test \x83\x70\x83\x58";
constexpr int kLength = 10;
constexpr const char* kChars = "2345678acefghkrsuwxyz";

constexpr BatchSettings kSettings{kPass, kLength, kChars};

// Every kind of line, in UTF-8: double-byte and half-width characters, blanks
// to trim, over-long lines that the cut ends inside a double-byte character,
// a line of a million blanks before its ID, empty lines and line-end mixes.
std::string MixedUtf8List(int lines) {
    static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\n"};
    std::string list = kBom;
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 8) {
        case 0: list += "UserID" + n; break;
        case 1: list += " \t利用者" + n + "\t "; break;
        case 2: break;
        case 3: list += std::string(29, 'z') + "あ" + n; break;
        case 4: list += "ｶﾀｶﾅ" + n + "　"; break;
        case 5: list += "長い長い長い長い長い長い長い長い長い長い長い" + n; break;
        case 6: list += (i == 6 ? std::string(1 << 20, ' ') : std::string(40, '\t')) + "ID" + n; break;
        default: list += "\"quoted\",〜～" + n; break;
        }
        list += kEnds[i % 4];
    }
    return list;
}

// The same lines converted whole, without the BOM: what a CP932 list of the
// same IDs holds.
std::string Cp932Form(const std::string& utf8) {
    const std::optional<Bytes> cp932 = Utf8ToCp932(std::string_view(utf8).substr(kBom.size()));
    if (!cp932) throw std::runtime_error("the test list has no CP932 form");
    return *cp932;
}

Bytes ExpectedExport(const Bytes& cp932) {
    return ExportOf(RowsOf(IdsOf(cp932), kPass, kLength, kChars), "\"", ',');
}

TEST(Utf8ListBatch, EveryIdGetsThePasswordOfItsCp932Form) {
    const std::string utf8 = MixedUtf8List(200);
    const Bytes expected = ExpectedExport(Cp932Form(utf8));
    for (const unsigned jobs : {1u, 3u}) {
        for (const std::size_t chunkBytes : {std::size_t{64}, std::size_t{100}, std::size_t{0}}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + ", chunk " + std::to_string(chunkBytes));
            Bytes out;
            RunExportBatch(Utf8ListInput(PiecesOf(utf8, 3), "ids.txt", 7), kSettings.Job(jobs, chunkBytes),
                           "\"", ',', [&out](std::string_view part) { out.append(part); });
            EXPECT_TRUE(out == expected) << "the export differs from that of the CP932 list";
        }
    }
}

TEST(Utf8ListBatch, AFailureStopsTheBatchAfterWholeLinesBeforeIt) {
    constexpr std::uint64_t kBadLine = 3000;
    std::string utf8;
    for (std::uint64_t i = 1; i <= 4000; ++i) {
        utf8 += i == kBadLine ? "caf\xC3\xA9" : "利用者" + std::to_string(i);
        utf8 += "\r\n";
    }
    const Bytes expected = ExpectedExport(*Utf8ToCp932(utf8.substr(0, utf8.find("caf"))));
    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        Bytes out;
        try {
            RunExportBatch(Utf8ListInput(PiecesOf(utf8, 1000), "ids.txt"), kSettings.Job(jobs, 256), "\"",
                           ',', [&out](std::string_view part) { out.append(part); });
            ADD_FAILURE() << "no failure";
        } catch (const ListLineError& e) {
            EXPECT_EQ(e.Line(), kBadLine);
        }
        // What was handed on is whole lines, all of them before the bad one.
        EXPECT_TRUE(expected.starts_with(out));
        EXPECT_TRUE(out.empty() || out.ends_with("\r\n"));
    }
}

// ---- the way back

TEST(Utf8Export, CharSetsWhosePasswordsConvert) {
    struct Row {
        const char* chars;
        bool convertible;
    };
    const Row rows[] = {
        {"2345678acefghkrsuwxyz", true},
        {"!#$@abc", true},
        {"\xB1\xB2\xB3\xB4", true},  // half-width katakana: one byte each
        {"abc\x83\x70", false},      // a double-byte character's bytes
        {"abc\x82", false},          // a lead byte alone
        {"abc\xA0", true},           // single bytes of their own code points
        {"abc\x80", true},           // (U+0080, U+F8F0-U+F8F3)
        {"abc\xFD\xFE\xFF", true},
    };
    for (const Row& row : rows) EXPECT_EQ(CharSetHasUtf8Form(row.chars), row.convertible) << row.chars;
}

TEST(Utf8Export, LinesConvertAndAnIdCutInsideACharacterEndsInTheDefaultCharacter) {
    EXPECT_EQ(ExportTextToUtf8("\"\x83\x65\x83\x58\x83\x67\",\"pw\"\r\n\xB1\t\x81\x60\r\n"),
              "\"テスト\",\"pw\"\r\nｱ\t～\r\n");
    const Bytes cut(IdOfLine(std::string(29, 'z') + "\x82\xA0"));
    ASSERT_EQ(cut.size(), 30u);
    EXPECT_EQ(ExportTextToUtf8("'" + cut + "','pw'\r\n" + cut + ",pw\r\n" + cut + "\tpw\r\n"),
              "'" + std::string(29, 'z') + "\u30FB','pw'\r\n" + std::string(29, 'z') + "\u30FB,pw\r\n" +
                  std::string(29, 'z') + "\u30FB\tpw\r\n");
}

}  // namespace
}  // namespace pelq::test
