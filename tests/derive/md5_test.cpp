/*
 * Checks the MD5 routines through their Init, Update and Final calls, with a context that the
 * caller owns. The digest tests go through DigestInPieces, so a message hashed whole and the same
 * message cut up run the same path and must end in the same hex string. Published values and
 * block-boundary lengths fix the digest itself, and the split tests compare pieces with the whole.
 * The remaining tests drive a context by hand to look at its fields: the bit count, the state
 * after Final and the bytes left in the buffer.
 */
#include "derive/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/md5_digest.h"

namespace {

using pelq::MD5_CTX;
using pelq::MD5Final;
using pelq::MD5Init;
using pelq::MD5Update;

using pelq::test::Hex;

const unsigned char* Data(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Feeds `message` in pieces of the given sizes (the last piece takes the rest).
std::string DigestInPieces(std::string_view message, const std::vector<std::uint32_t>& pieces) {
    MD5_CTX context;
    MD5Init(&context);
    std::size_t pos = 0;
    // The pieces may add up to at most message.size(). Beyond that the pointer leaves the message
    // and the subtraction for the last piece wraps to a huge length.
    for (std::uint32_t piece : pieces) {
        MD5Update(&context, Data(message) + pos, piece);
        pos += piece;
    }
    // Runs even when the pieces already cover the message, and then passes a length of 0.
    MD5Update(&context, Data(message) + pos, static_cast<std::uint32_t>(message.size() - pos));
    unsigned char digest[16];
    MD5Final(digest, &context);
    return Hex(digest, 16);
}

// With no pieces the loop is skipped and the whole message goes in by one update.
std::string Digest(std::string_view message) { return DigestInPieces(message, {}); }

struct KnownDigest {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique within its suite.
    const char* name;
    // A std::string rather than a C string, because zeros30 consists of NUL bytes that a C string
    // would end at.
    std::string message;
    const char* digest;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const KnownDigest& c, std::ostream* os) { *os << c.name; }

class Md5KnownDigest : public testing::TestWithParam<KnownDigest> {};

TEST_P(Md5KnownDigest, MatchesPublishedValue) { EXPECT_EQ(Digest(GetParam().message), GetParam().digest); }

// RFC 1321, appendix A.5.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321Suite, Md5KnownDigest,
    testing::Values(
        KnownDigest{"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        KnownDigest{"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        KnownDigest{"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        KnownDigest{"message_digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        KnownDigest{"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        KnownDigest{"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                    "d174ab98d277d9f5a5611c2c9f419d9f"},
        KnownDigest{"digits80",
                    "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                    "57edf4a22be3c955ac49da2e2107b67a"}),
    [](const testing::TestParamInfo<KnownDigest>& tp) { return std::string(tp.param.name); });

// Around the 56-byte limit for the length field and the 64-byte block size:
// 55 bytes pad within one block, 56..63 need a second block of padding only,
// 64 is a full block followed by a padding block.
INSTANTIATE_TEST_SUITE_P(
    BlockBoundaries, Md5KnownDigest,
    testing::Values(KnownDigest{"a55", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
                    KnownDigest{"a56", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
                    KnownDigest{"a57", std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
                    KnownDigest{"a63", std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
                    KnownDigest{"a64", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
                    KnownDigest{"a65", std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
                    KnownDigest{"a127", std::string(127, 'a'), "020406e1d05cdc2aa287641f7ae2cc39"},
                    KnownDigest{"a128", std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
                    KnownDigest{"a129", std::string(129, 'a'), "b325dc1c6f5e7a2b7cf465b9feab7948"},
                    KnownDigest{"zeros30", std::string(30, '\0'), "862dec5c27142824a394bc6464928f48"}),
    [](const testing::TestParamInfo<KnownDigest>& tp) { return std::string(tp.param.name); });

// Bytes 0..255 all occur, so a signed-char slip in the decoding would show.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    // 37 is odd, so the values repeat only after 256 steps: 11, 48, 85 and so on, with i = 7
    // giving 270 & 0xFF = 14. The 200 bytes used below are therefore all different, and at least
    // 72 of them are 0x80 or above.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return s;
}

TEST(Md5, HighBytesDecodeUnsigned) { EXPECT_EQ(Digest(Pattern(200)), "f9914cd8b67085ceb02d1eba3ff2dc0c"); }

TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
    const std::string message = Pattern(200);
    const std::string whole = Digest(message);
    // Each row adds up to no more than 200 and DigestInPieces feeds the rest: {63, 1} fills one
    // block exactly and leaves 136 bytes, {100, 0, 99} leaves a single one. The zeros put empty
    // updates before, between and after real ones.
    const std::vector<std::vector<std::uint32_t>> splits = {
        {63, 1}, {1, 64}, {64, 64}, {0, 0, 55, 0, 1}, {56, 7, 1}, {10, 54, 64, 9}, {65, 63, 1}, {100, 0, 99},
    };
    for (const auto& split : splits) {
        std::string desc;
        for (auto p : split) desc += std::to_string(p) + " ";
        EXPECT_EQ(DigestInPieces(message, split), whole) << "pieces: " << desc;
    }
    // The parentheses matter: this is 200 pieces of one byte, while braces would make two pieces,
    // of 200 bytes and 1 byte.
    EXPECT_EQ(DigestInPieces(message, std::vector<std::uint32_t>(200, 1)), whole) << "byte by byte";
}

TEST(Md5, EveryLengthAndSplitPointAgree) {
    // Each message length up to three blocks, cut in two at every point.
    const std::string all = Pattern(192);
    // Both ends are included, so cut 0 starts with an empty update and cut == len ends with one.
    // That makes 193 * 194 / 2 = 18721 pairs, which is why the check is an ASSERT that stops at
    // the first mismatch.
    for (std::size_t len = 0; len <= all.size(); ++len) {
        const std::string_view message(all.data(), len);
        const std::string whole = Digest(message);
        for (std::size_t cut = 0; cut <= len; ++cut) {
            ASSERT_EQ(DigestInPieces(message, {static_cast<std::uint32_t>(cut)}), whole)
                << "length " << len << ", cut at " << cut;
        }
    }
}

TEST(Md5, UpdateWithNoBytesChangesNothing) {
    // The counts cover an empty buffer, a partly filled one, one byte short of a block, and a full
    // block that has just been processed.
    for (std::size_t waiting : {0u, 1u, 30u, 63u, 64u}) {
        MD5_CTX context;
        // The memcmp below looks at the whole struct, including buffer bytes that no update has
        // written, so every byte needs a known value first.
        std::memset(&context, 0x5A, sizeof context);
        MD5Init(&context);
        const std::string message = Pattern(waiting);
        MD5Update(&context, Data(message), static_cast<std::uint32_t>(message.size()));
        const MD5_CTX before = context;
        // A null pointer is allowed when the length is 0; the next call repeats the check with a
        // real pointer.
        MD5Update(&context, nullptr, 0);
        MD5Update(&context, Data(message), 0);
        EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0) << waiting << " bytes waiting";
    }
}

// 2^29 bytes are the first message whose bit count needs the high word of
// the count: fed for real, the last byte arrives with 63 bytes waiting and
// carries into it. The digests are those of coreutils' md5sum and Python's
// hashlib.
TEST(Md5, BitCountCarriesIntoHighWord) {
    constexpr std::uint32_t kTotal = 1u << 29;
    const std::string piece(64 * 1024, 'a');
    MD5_CTX context;
    MD5Init(&context);
    // Stops one piece early: 2^29 / 2^16 is 8192 pieces, of which 8191 are fed here. The update
    // after the loop adds 65535 bytes, for 2^29 - 1 in all.
    for (std::uint32_t fed = 0; fed < kTotal - piece.size();
         fed += static_cast<std::uint32_t>(piece.size())) {
        MD5Update(&context, Data(piece), static_cast<std::uint32_t>(piece.size()));
    }
    MD5Update(&context, Data(piece), static_cast<std::uint32_t>(piece.size() - 1));
    // (2^29 - 1) * 8 = 2^32 - 8, the last multiple of 8 that fits the low word.
    EXPECT_EQ(context.count[0], 0xFFFFFFF8u);
    EXPECT_EQ(context.count[1], 0u);

    // Final zeroes the context it is given, so the shorter message is finished on a copy and the
    // original can take one more byte.
    MD5_CTX shorter = context;
    unsigned char digest[16];
    MD5Final(digest, &shorter);
    EXPECT_EQ(Hex(digest, 16), "6fbbabcdc3339c981dd21bf6e93b255c") << "2^29 - 1 bytes";

    MD5Update(&context, Data(piece), 1);
    // Eight more bits take 0xFFFFFFF8 to 2^32: the low word wraps to 0 and the carry makes the
    // high word 1.
    EXPECT_EQ(context.count[0], 0u);
    EXPECT_EQ(context.count[1], 1u);
    MD5Final(digest, &context);
    EXPECT_EQ(Hex(digest, 16), "31e4d9c6d74cd592b78f77f72965d6ab") << "2^29 bytes";
}

TEST(Md5, FinalZeroesTheContextAndInitRevivesIt) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, Data("abc"), 3);
    unsigned char digest[16];
    MD5Final(digest, &context);

    EXPECT_TRUE(
        std::all_of(std::begin(context.state), std::end(context.state), [](auto w) { return w == 0; }));
    EXPECT_TRUE(
        std::all_of(std::begin(context.count), std::end(context.count), [](auto w) { return w == 0; }));
    EXPECT_TRUE(
        std::all_of(std::begin(context.buffer), std::end(context.buffer), [](auto b) { return b == 0; }));

    // The zeroed state is not a valid starting point, so Init has to set it again before the same
    // context can hash another message.
    MD5Init(&context);
    MD5Update(&context, Data("abc"), 3);
    unsigned char again[16];
    MD5Final(again, &context);
    EXPECT_EQ(Hex(again, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, StaleBufferBytesDoNotLeakIntoTheDigest) {
    // Init keeps the old buffer; padding must overwrite every byte it uses.
    for (int fill : {0x00, 0xFF, 0x80}) {
        MD5_CTX context;
        // 0xFF exposes a padding byte left unwritten where a zero belongs, 0x00 exposes a missing
        // 0x80 marker, and 0x80 looks like that marker in every place. The 14-byte message leaves
        // bytes 14 to 63 of the block to the padding and the length.
        std::memset(&context, fill, sizeof context);
        MD5Init(&context);
        MD5Update(&context, Data("message digest"), 14);
        unsigned char digest[16];
        MD5Final(digest, &context);
        EXPECT_EQ(Hex(digest, 16), "f96b697d7cb7938d525a2f31aaf161d0") << "fill " << fill;
    }
}

TEST(Md5, DigestOfDigestHashesTheSixteenBytes) {
    // The derivation's second digest: one context used twice in a row.
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, Data("abc"), 3);
    std::array<unsigned char, 32> work;
    MD5Final(work.data(), &context);
    MD5Init(&context);
    // Hashes the 16 raw bytes of the first digest, not its 32 hex digits. The second digest goes
    // to the upper half of work, so its input stays intact and both can be checked.
    MD5Update(&context, work.data(), 16);
    MD5Final(work.data() + 16, &context);
    EXPECT_EQ(Hex(work.data(), 16), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Hex(work.data() + 16, 16), "af5da9f45af7a300e3aded972f8ff687");
}

}  // namespace
