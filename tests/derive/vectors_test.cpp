// The pinned vectors: passwords handed out must derive again, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "derive/kigou.h"
#include "derive/password.h"
#include "tests/data/vector_file.h"

namespace pelq {
namespace {

// Makes CP932 bytes readable in failure messages. The backslash is escaped as well, so a byte 5C
// prints as \x5C and different inputs never print alike.
std::string Printable(const Bytes& bytes) {
    std::string out;
    for (char ch : bytes) {
        // Without the unsigned step a byte such as 82 could be negative, fail the range test for
        // the wrong reason and print as FFFFFF82.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c <= 0x7E && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Backslash, x, two digits and the closing NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

TEST(DerivationVectors, EveryVectorDerivesItsPassword) {
    const auto vectors = test::LoadVectors(PELQ_TEST_DATA_DIR "/derivation_vectors.txt");
    // With a missing or shortened list the loop below would pass without testing much, so the test
    // stops here.
    ASSERT_GE(vectors.size(), 80u);
    std::set<int> lengths;
    std::set<CharMode> modes;
    for (const auto& v : vectors) {
        // Lengths and modes are collected on the way and checked after the loop, so removing the
        // last vector of a kind fails the test.
        lengths.insert(v.length);
        modes.insert(v.choice.r);
        EXPECT_EQ(Printable(DerivePassword(v.pass, v.id, v.length, BuildCharSet(v.choice))),
                  Printable(v.password))
            << "line " << v.line << ": id \"" << Printable(v.id) << "\", pass \"" << Printable(v.pass)
            << "\", length " << v.length << ", " << v.charsetText;
    }
    // The file is only worth as much as what it covers.
    for (int n : {1, 2, 8, 15, 16, 29, 30, 0, -1})
        EXPECT_TRUE(lengths.count(n)) << "no vector of length " << n;
    // Original, Select and Order must each occur at least once.
    EXPECT_EQ(modes.size(), 3u);
}

// The reader is shared with the command-line tests; a malformed line must
// stop them with its line number rather than be skipped.
class VectorFileReader : public testing::Test {
protected:
    // The file is named after the running test, so tests do not overwrite each other's file, while
    // a second call within one test replaces the first.
    std::string Write(const std::string& text) {
        const std::string path = testing::TempDir() + "/vectors_" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the path is returned. Binary mode keeps the line ends as written.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(VectorFileReader, ReadsFieldsEscapesAndEveryCharsetForm) {
    const auto vectors =
        test::LoadVectors(Write("# comment\n"
                                "\n"
                                "a b\\x5C\\x82\\xa0\tpass\t3\toriginal+kigou\txyz\r\n"
                                "\t\t-2\tselect:0110\t\n"
                                "id\tp\t1\torder:\\x95\\x5Cq\t\\x95\n"
                                "id\tp\t0\toriginal\t\n"));
    ASSERT_EQ(vectors.size(), 4u);
    EXPECT_EQ(vectors[0].id, "a b\\\x82\xA0");
    EXPECT_EQ(vectors[0].pass, "pass");
    EXPECT_EQ(vectors[0].length, 3);
    EXPECT_EQ(vectors[0].choice.r, CharMode::Original);
    EXPECT_TRUE(vectors[0].choice.C1);
    // The line ends in CR LF, and the CR must not become part of the password.
    EXPECT_EQ(vectors[0].password, "xyz");
    EXPECT_EQ(vectors[0].charsetText, "original+kigou");
    EXPECT_EQ(vectors[0].line, 3);

    EXPECT_EQ(vectors[1].id, "");
    // A negative length is valid as long as the password field is empty.
    EXPECT_EQ(vectors[1].length, -2);
    EXPECT_EQ(vectors[1].choice.r, CharMode::Select);
    // The digits of select:0110 stand for C21, C22, C23 and C24 in that order.
    EXPECT_FALSE(vectors[1].choice.C21);
    EXPECT_TRUE(vectors[1].choice.C22);
    EXPECT_TRUE(vectors[1].choice.C23);
    EXPECT_FALSE(vectors[1].choice.C24);

    EXPECT_EQ(vectors[2].choice.r, CharMode::Order);
    // Escapes after order: are decoded too, leaving the three bytes 95 5C and q.
    EXPECT_EQ(vectors[2].choice.E3, "\x95\x5Cq");
    EXPECT_EQ(vectors[2].password, "\x95");

    EXPECT_EQ(vectors[3].choice.r, CharMode::Original);
    EXPECT_FALSE(vectors[3].choice.C1);
}

TEST_F(VectorFileReader, MalformedLinesAreReportedWithTheirNumber) {
    // Each entry has a single defect, so an accepted line points to the one check that failed.
    const char* bad[] = {
        "id\tpass\t8\toriginal",                // four fields
        "id\tpass\t8\toriginal\tabcdefgh\tx",   // six fields
        "id\tpass\teight\toriginal\tabcdefgh",  // length not a number
        "id\tpass\t8x\toriginal\tabcdefgh",     // trailing garbage in length
        "id\tpass\t8\toriginals\tabcdefgh",     // unknown charset
        "id\tpass\t8\tselect:101\tabcdefgh",    // three flags
        "id\tpass\t8\tselect:1020\tabcdefgh",   // flag not 0/1
        "i\\d\tpass\t8\toriginal\tabcdefgh",    // backslash without x
        "id\\x4\tpass\t8\toriginal\tabcdefgh",  // one hex digit
        "id\xA0\tpass\t8\toriginal\tabcdefgh",  // raw byte
        "id\tpass\t8\toriginal\tabcdefg",       // password one byte short
        "id\tpass\t0\toriginal\ta",             // password where none is due
    };
    for (const char* line : bad) {
        // A header, an empty line and a valid vector come first, which puts the bad line at number
        // 4. This also shows that skipped lines are counted.
        const std::string path = Write(std::string("# header\n\nid\tp\t1\toriginal\ta\n") + line + "\n");
        try {
            test::LoadVectors(path);
            ADD_FAILURE() << "accepted: " << line;
        } catch (const std::runtime_error& e) {
            // The colons tie the match to the line number rather than to any 4 in the message.
            EXPECT_NE(std::string(e.what()).find(":4:"), std::string::npos) << e.what();
        }
    }
}

TEST_F(VectorFileReader, MissingFileIsAnError) {
    // An empty list in place of the error would let a wrong path look like a file without vectors.
    EXPECT_THROW(test::LoadVectors(testing::TempDir() + "/no/such/vectors.txt"), std::runtime_error);
}

}  // namespace
}  // namespace pelq
