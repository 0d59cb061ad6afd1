/*
 * Checks Base64Encode and Base64Decode from three sides. A table of byte and text pairs is run in
 * both directions, and a round trip over all byte values covers each padding length. The remaining
 * tests pin how decoding treats input the encoder would not produce: a length that is no multiple
 * of four throws Error, while misplaced fill and foreign characters still decode.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/support/case_name.h"

namespace pelq {
namespace {

using namespace std::string_literals;

struct Vector {
    std::string bytes;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Vector;
// PrintToString escapes the unprintable bytes.
void PrintTo(const Vector& v, std::ostream* os) {
    *os << testing::PrintToString(v.bytes) << " <-> " << testing::PrintToString(v.text);
}

class Base64Vectors : public testing::TestWithParam<Vector> {};

TEST_P(Base64Vectors, EncodesAndDecodes) {
    EXPECT_EQ(Base64Encode(GetParam().bytes), GetParam().text);
    EXPECT_EQ(Base64Decode(GetParam().text), GetParam().bytes);
}

// The s suffix on the zero bytes keeps their length; a plain literal would end at the first NUL
// and become an empty string. Case names come from the bytes alone, so two rows with equal bytes
// would clash.
INSTANTIATE_TEST_SUITE_P(Rfc4648AndHighBytes, Base64Vectors,
                         testing::Values(Vector{"", ""}, Vector{"f", "Zg=="}, Vector{"fo", "Zm8="},
                                         Vector{"foo", "Zm9v"}, Vector{"foob", "Zm9vYg=="},
                                         Vector{"fooba", "Zm9vYmE="}, Vector{"foobar", "Zm9vYmFy"},
                                         Vector{"\xFB\xFF\xBF", "+/+/"}, Vector{"\x00\x00\x00"s, "AAAA"},
                                         Vector{"\x9E\x9D\x9C\xDF\xDF\xDF", "np2c39/f"}),
                         [](const auto& p) { return test::CaseNameOf(p.param.bytes); });

TEST(Base64, EveryByteValueRoundTripsAtEveryTailLength) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Dropping 0, 1 or 2 bytes leaves 256, 255 or 254, which are 1, 0 and 2 modulo 3, so each tail
    // length occurs.
    for (std::size_t cut = 0; cut < 3; ++cut) {
        const std::string bytes = all.substr(cut);
        const std::string text = Base64Encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(Base64Decode(text), bytes);
    }
}

TEST(Base64, LengthNotMultipleOfFourFails) {
    for (const char* text : {"A", "AB", "ABC", "ABCDE", "Zg=", "np2c39/f39/"}) {
        SCOPED_TRACE(text);
        try {
            Base64Decode(text);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), kMsgUnevenBase64);
        }
    }
}

struct FillCase {
    const char* text;
    std::string bytes;
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text) << " -> " << testing::PrintToString(c.bytes);
}

class Base64FillRule : public testing::TestWithParam<FillCase> {};

// '=' as third character keeps one byte, as fourth two, in every group; any
// other character outside the alphabet, '=' in the first two places
// included, reads as 0.
TEST_P(Base64FillRule, Decodes) { EXPECT_EQ(Base64Decode(GetParam().text), GetParam().bytes); }

// In "Zm9!" the '9' is 61 (111101); its low bits 01 followed by six zero bits give 0x40, the '@'.
// In "Zm9=" those two bits are dropped, leaving "fo".
INSTANTIATE_TEST_SUITE_P(Groups, Base64FillRule,
                         testing::Values(FillCase{"Zg==Zm8=", "ffo"}, FillCase{"Zg==Zm9v", "ffoo"},
                                         FillCase{"Zm8=Zm9v", "fofoo"}, FillCase{"Zm=v", "f"},
                                         FillCase{"Zm9=", "fo"}, FillCase{"Zm==", "f"},
                                         FillCase{"=AAA", "\0\0\0"s}, FillCase{"A=AA", "\0\0\0"s},
                                         FillCase{"Zm9!", "fo@"}, FillCase{"Zm9A", "fo@"},
                                         FillCase{"Zm9\n", "fo@"}, FillCase{"****", "\0\0\0"s}),
                         [](const auto& p) { return test::CaseNameOf(p.param.text); });

}  // namespace
}  // namespace pelq
