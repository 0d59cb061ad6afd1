// The multi-lane MD5 on every path against the scalar MD5 and OpenSSL's,
// and the group derivation built on it against DerivePassword: on random
// blocks, on the pinned vectors, on every kind of ID and on the failures.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "derive/kigou.h"
#include "derive/md5.h"
#include "derive/md5_lanes.h"
#include "derive/password.h"
#include "platform/error.h"
#include "tests/data/vector_file.h"
#include "tests/support/md5_digest.h"
#include "tests/support/md5_paths.h"

namespace pelq {
namespace {

using test::Digest;
using test::Hex;
using test::Md5PathTest;
using test::OpenSslMd5;
using test::PathName;
using Block = std::array<unsigned char, 64>;
using Lanes = std::array<std::string_view, kMd5Lanes>;

// The scalar compression of one block from MD5's initial chaining words.
Digest ScalarDigest(const Block& block) {
    std::uint32_t state[4] = {kMD5InitialState[0], kMD5InitialState[1], kMD5InitialState[2],
                              kMD5InitialState[3]};
    MD5Transform(state, block.data());
    Digest d{};
    for (std::size_t i = 0; i < 16; ++i) d[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
    return d;
}

// A message of up to 55 bytes padded as MD5 pads it: 80, zeros, the length
// in bits.
Block Padded(const std::vector<unsigned char>& message) {
    Block block{};
    if (!message.empty()) std::memcpy(block.data(), message.data(), message.size());
    block[message.size()] = 0x80;
    const std::uint64_t bits = 8 * static_cast<std::uint64_t>(message.size());
    for (std::size_t b = 0; b < 8; ++b) block[56 + b] = static_cast<unsigned char>(bits >> (8 * b));
    return block;
}

void PutLane(Md5LaneBlocks& blocks, std::size_t lane, const Block& block) {
    for (std::size_t k = 0; k < 16; ++k) {
        blocks.word[k][lane] = static_cast<std::uint32_t>(block[4 * k]) |
                               static_cast<std::uint32_t>(block[4 * k + 1]) << 8 |
                               static_cast<std::uint32_t>(block[4 * k + 2]) << 16 |
                               static_cast<std::uint32_t>(block[4 * k + 3]) << 24;
    }
}

Digest LaneDigest(const Md5LaneDigests& digests, std::size_t lane) {
    Digest d{};
    for (std::size_t i = 0; i < 16; ++i)
        d[i] = static_cast<unsigned char>(digests.word[i / 4][lane] >> (8 * (i % 4)));
    return d;
}

// The lanes' digests, written over digests that hold garbage, so that a lane
// left unwritten shows.
Md5LaneDigests Compress(Md5Path path, const Md5LaneBlocks& blocks) {
    Md5LaneDigests digests;
    std::memset(&digests, 0xA5, sizeof digests);
    Md5CompressLanes(path, blocks, digests);
    return digests;
}

Block RandomBlock(std::mt19937& rng) {
    Block block{};
    for (unsigned char& b : block) b = static_cast<unsigned char>(rng());
    return block;
}

// ---- the compression

class Md5LanesTest : public Md5PathTest {};

// Every message length that fits one block in every lane, each lane's
// message of its own random bytes.
TEST_P(Md5LanesTest, PaddedMessagesOfEveryLengthInEveryLaneMatchScalarAndOpenSsl) {
    constexpr std::size_t kLengths = 56;  // 0..55 bytes
    std::mt19937 rng(1321 + static_cast<unsigned>(GetParam()));
    for (std::size_t rotation = 0; rotation < kLengths; ++rotation) {
        Md5LaneBlocks blocks;
        std::vector<std::vector<unsigned char>> messages(kMd5Lanes);
        for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
            messages[lane].resize((lane + rotation) % kLengths);
            for (unsigned char& b : messages[lane]) b = static_cast<unsigned char>(rng());
            PutLane(blocks, lane, Padded(messages[lane]));
        }
        const Md5LaneDigests digests = Compress(GetParam(), blocks);
        for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
            const std::vector<unsigned char>& m = messages[lane];
            EXPECT_EQ(Hex(LaneDigest(digests, lane)), Hex(OpenSslMd5(m.data(), m.size())))
                << "lane " << lane << ", " << m.size() << " bytes";
            EXPECT_EQ(Hex(LaneDigest(digests, lane)), Hex(ScalarDigest(Padded(m))))
                << "lane " << lane << ", " << m.size() << " bytes";
        }
    }
}

// Blocks of any words, the extremes among them: all bits clear, all set,
// only the top bit of each byte or word.
TEST_P(Md5LanesTest, ArbitraryBlocksMatchTheScalarCompression) {
    std::mt19937 rng(64 + static_cast<unsigned>(GetParam()));
    std::vector<Block> special(4);
    special[1].fill(0xFF);
    special[2].fill(0x80);
    for (std::size_t i = 3; i < 64; i += 4) special[3][i] = 0x80;
    for (int round = 0; round < 40; ++round) {
        Md5LaneBlocks blocks;
        std::vector<Block> lanes(kMd5Lanes);
        for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
            const bool extreme = (lane + static_cast<std::size_t>(round)) % 9 < special.size();
            lanes[lane] = extreme ? special[(lane + static_cast<std::size_t>(round)) % 9] : RandomBlock(rng);
            PutLane(blocks, lane, lanes[lane]);
        }
        const Md5LaneDigests digests = Compress(GetParam(), blocks);
        for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
            EXPECT_EQ(Hex(LaneDigest(digests, lane)), Hex(ScalarDigest(lanes[lane])))
                << "round " << round << ", lane " << lane << ": block " << Hex(lanes[lane].data(), 64);
        }
    }
}

// One block in every lane, then one block in each half: every lane its own
// computation, none taking another's words.
TEST_P(Md5LanesTest, LanesHoldingOneBlockGiveOneDigest) {
    std::mt19937 rng(7);
    const Block a = RandomBlock(rng);
    const Block b = RandomBlock(rng);
    Md5LaneBlocks blocks;
    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) PutLane(blocks, lane, a);
    Md5LaneDigests digests = Compress(GetParam(), blocks);
    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane)
        EXPECT_EQ(Hex(LaneDigest(digests, lane)), Hex(ScalarDigest(a))) << "lane " << lane;

    for (std::size_t lane = kMd5Lanes / 2; lane < kMd5Lanes; ++lane) PutLane(blocks, lane, b);
    digests = Compress(GetParam(), blocks);
    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
        EXPECT_EQ(Hex(LaneDigest(digests, lane)), Hex(ScalarDigest(lane < kMd5Lanes / 2 ? a : b)))
            << "lane " << lane;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Md5LanesTest, ::testing::ValuesIn(kMd5Paths), PathName);

// ---- the group derivation

class GroupDeriverTest : public Md5PathTest {};

// The passwords of a group, one string a lane.
std::vector<Bytes> DeriveGroup(GroupDeriver& deriver, const Lanes& ids) {
    std::vector<char> out(kMd5Lanes * kMaxPasswordLength + 1, '#');
    deriver.Derive(ids, out.data());
    const std::size_t n = deriver.PasswordBytes();
    EXPECT_EQ(out[kMd5Lanes * n], '#') << "written beyond the last password";
    std::vector<Bytes> passwords;
    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) passwords.emplace_back(out.data() + lane * n, n);
    return passwords;
}

// The pinned vectors' IDs, and IDs of every other shape.
std::vector<Bytes> OtherIds(const std::vector<test::Vector>& vectors) {
    std::vector<Bytes> ids = {
        "", "UserID1", std::string(30, 'z'), std::string(45, 'y'), "\x82\xA0\x82\xA2\x82\xA4", "x\x81"};
    for (const test::Vector& v : vectors) ids.push_back(v.id);
    return ids;
}

// Every vector in every lane, the other lanes holding other IDs, then in
// all lanes at once: the vector's password wherever it stands.
TEST_P(GroupDeriverTest, PinnedVectorsInEveryLane) {
    const auto vectors = test::LoadVectors(PELQ_TEST_DATA_DIR "/derivation_vectors.txt");
    ASSERT_GE(vectors.size(), 125u);
    const std::vector<Bytes> others = OtherIds(vectors);
    for (const test::Vector& v : vectors) {
        SCOPED_TRACE("line " + std::to_string(v.line) + ": id " + Hex(v.id) + ", length " +
                     std::to_string(v.length) + ", " + v.charsetText);
        const Bytes set = BuildCharSet(v.choice);
        GroupDeriver deriver(v.pass, v.length, set, GetParam());
        std::vector<Bytes> othersPasswords;
        for (const Bytes& id : others) othersPasswords.push_back(DerivePassword(v.pass, id, v.length, set));

        Lanes lanes;
        for (std::size_t at = 0; at < kMd5Lanes; ++at) {
            std::vector<std::size_t> other(kMd5Lanes);
            for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
                other[lane] = (lane * 7 + at + static_cast<std::size_t>(v.line)) % others.size();
                lanes[lane] = lane == at ? std::string_view(v.id) : std::string_view(others[other[lane]]);
            }
            const std::vector<Bytes> got = DeriveGroup(deriver, lanes);
            for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
                const Bytes& want = lane == at ? v.password : othersPasswords[other[lane]];
                EXPECT_EQ(Hex(got[lane]), Hex(want)) << "vector in lane " << at << ", lane " << lane;
            }
        }
        lanes.fill(v.id);
        const std::vector<Bytes> got = DeriveGroup(deriver, lanes);
        for (std::size_t lane = 0; lane < kMd5Lanes; ++lane)
            EXPECT_EQ(Hex(got[lane]), Hex(v.password)) << "vector in every lane, lane " << lane;
    }
}

// An ID of one kind, `size` bytes or about that (a double-byte character
// may not fit).
Bytes IdOfKind(std::mt19937& rng, std::size_t kind, std::size_t size) {
    static const unsigned char kLeads[] = {0x81, 0x82, 0x83, 0x88, 0x95, 0x9F,
                                           0xE0, 0xEA, 0xED, 0xEE, 0xFA, 0xFC};
    Bytes id;
    switch (kind) {
    case 0:  // ASCII, blanks and punctuation included
        while (id.size() < size) id += static_cast<char>(0x20 + rng() % 0x5F);
        break;
    case 1:  // double-byte characters (CP932 rows with one code each and with two), some half-width kana
        while (id.size() < size) {
            if (rng() % 4 == 0) {
                id += static_cast<char>(0xA1 + rng() % 0x3F);
                continue;
            }
            id += static_cast<char>(kLeads[rng() % sizeof kLeads]);
            const auto trail = static_cast<unsigned>(0x40 + rng() % 0xBD);
            id += static_cast<char>(trail == 0x7F ? 0x80 : trail);
        }
        break;
    case 2:  // broken CP932: lead bytes before blanks, control bytes, lead bytes or the end; lone 80, A0, FD-FF
        while (id.size() < size) {
            static const unsigned char kOdd[] = {0x80, 0xA0, 0xFD, 0xFE, 0xFF, 0x00, 0x01, 0x1F};
            if (rng() % 2 == 0) {
                id += static_cast<char>(kOdd[rng() % sizeof kOdd]);
            } else {
                id += static_cast<char>(kLeads[rng() % sizeof kLeads]);
                if (rng() % 3 != 0) id += static_cast<char>(rng() % 3 == 0 ? 0x81 : rng() % 0x21);
            }
        }
        break;
    default:  // ASCII up to one byte short, then a lead byte at the very end
        while (id.size() + 1 < size) id += static_cast<char>('a' + rng() % 26);
        id += '\x83';
        break;
    }
    return id;
}

// IDs of every kind and of every size from 0 to 30 bytes and beyond, each
// kind and size in every lane, under pass phrases and character sets of
// every shape and every password length.
TEST_P(GroupDeriverTest, EveryKindOfIdMatchesDerivePassword) {
    std::mt19937 rng(4242);
    Bytes manyChars;  // beyond 256 entries, with repeats
    for (int i = 0; i < 300; ++i) manyChars += static_cast<char>(rng());
    const Bytes passes[] = {"Pelq secret", "",
                            "\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68 \x88\xC3\x8D\x86",  // パスワード 暗号
                            std::string(29, 'p') + "\x82\xA0",  // a double-byte character cut at byte 30
                            "a pass phrase much longer than thirty bytes"};
    const Bytes sets[] = {BuildCharSet(CharSetChoice{}), "Q", manyChars};
    constexpr std::size_t kKinds = 4;
    constexpr std::size_t kSizes = 48;  // 0..47 bytes
    for (const Bytes& pass : passes) {
        for (const Bytes& set : sets) {
            for (int length = -1; length <= kMaxPasswordLength; ++length) {
                GroupDeriver deriver(pass, length, set, GetParam());
                for (std::size_t round = 0; round < 3; ++round) {
                    std::vector<Bytes> ids(kMd5Lanes);
                    Lanes lanes;
                    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
                        const std::size_t pick =
                            lane + round * kMd5Lanes + static_cast<std::size_t>(length + 1);
                        ids[lane] = IdOfKind(rng, pick % kKinds, pick * 5 % kSizes);
                        lanes[lane] = ids[lane];
                    }
                    const std::vector<Bytes> got = DeriveGroup(deriver, lanes);
                    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
                        EXPECT_EQ(Hex(got[lane]), Hex(DerivePassword(pass, ids[lane], length, set)))
                            << "pass " << Hex(pass) << ", set of " << set.size() << ", length " << length
                            << ", lane " << lane << ": id " << Hex(ids[lane]);
                    }
                }
            }
        }
    }
}

struct FailureCase {
    int length;
    const char* set;
};

// A length above 30 and an empty set fail as DerivePassword fails, and
// write nothing; without characters asked for, an empty set gives empty
// passwords.
TEST_P(GroupDeriverTest, FailsAsDerivePasswordFails) {
    const Bytes pass = "Pelq secret";
    Lanes lanes;
    lanes.fill("UserID1");
    lanes[3] = "";
    for (const FailureCase c : {FailureCase{31, "abc"}, FailureCase{31, ""}, FailureCase{1000, "abc"},
                                FailureCase{INT_MAX, "abc"}, FailureCase{1, ""}, FailureCase{30, ""},
                                FailureCase{0, ""}, FailureCase{-5, ""}, FailureCase{INT_MIN, ""}}) {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", set \"" + c.set + "\"");
        std::string want;
        try {
            EXPECT_EQ(DerivePassword(pass, "UserID1", c.length, c.set), "");
        } catch (const Error& e) {
            want = e.what();
        }
        GroupDeriver deriver(pass, c.length, c.set, GetParam());
        char out[kMd5Lanes * kMaxPasswordLength];
        std::memset(out, '#', sizeof out);
        if (want.empty()) {
            EXPECT_NO_THROW(deriver.Derive(lanes, out));
            EXPECT_EQ(deriver.PasswordBytes(), 0u);
        } else {
            try {
                deriver.Derive(lanes, out);
                ADD_FAILURE() << "no error; DerivePassword throws \"" << want << "\"";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), want);
            }
        }
        EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#')) << "output written";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, GroupDeriverTest, ::testing::ValuesIn(kMd5Paths), PathName);

}  // namespace
}  // namespace pelq
