// An independent check of the derivation: our MD5 against OpenSSL's, and
// DerivePassword against a straight-line derivation over OpenSSL's MD5 that
// shares no code with ours, on random inputs. The pinned vectors come from
// our own code; this does not: its character cut takes the round trip of
// code page 932 from a table written from the published mapping
// (tests/data/cp932_windows.txt), not from our conversion.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "derive/md5.h"
#include "derive/password.h"
#include "tests/data/cp932_windows.h"
#include "tests/support/md5_digest.h"

namespace pelq {
namespace {

using test::Digest;
using test::OpenSslMd5;

Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
    Bytes s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Every length up to four blocks, each message fed in pieces split at random
// places (empty pieces included).
TEST(IndependentMd5, MatchesOpenSslForEveryLengthAndSplit) {
    std::mt19937 rng(1321);
    for (std::size_t length = 0; length <= 4 * 64 + 1; ++length) {
        for (int round = 0; round < 8; ++round) {
            const Bytes message = RandomBytes(rng, length);
            const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
            MD5_CTX context;
            MD5Init(&context);
            std::size_t pos = 0;
            while (pos < length) {
                const std::size_t piece = std::min<std::size_t>(rng() % 80, length - pos);
                MD5Update(&context, bytes + pos, static_cast<std::uint32_t>(piece));
                pos += piece;
            }
            Digest ours{};
            MD5Final(ours.data(), &context);
            EXPECT_EQ(ours, OpenSslMd5(bytes, length)) << "length " << length << ", round " << round;
        }
    }
}

const test::Cp932Windows& Windows() {
    static const test::Cp932Windows table = test::LoadCp932Windows(PELQ_TEST_DATA_DIR "/cp932_windows.txt");
    return table;
}

std::vector<Bytes> Characters(const Bytes& text) { return test::CharactersOf(Windows(), text); }

// The derivation step by step: the pass phrase behind which 30 blanks are
// put, cut to 30 characters; 30 blanks behind which the ID is put, cut to its
// last 30 characters; the first 30 bytes of each XORed; MD5, MD5 of that;
// one mask from bytes n and n+1; each byte modulo the size of the set.
Bytes ReferencePassword(const Bytes& pass, const Bytes& id, int n, const Bytes& chars) {
    std::vector<Bytes> left = Characters(pass + Bytes(30, ' '));
    left.resize(30);
    Bytes l;
    for (const Bytes& c : left) l += c;
    const std::vector<Bytes> right = Characters(Bytes(30, ' ') + id);
    Bytes r;
    for (std::size_t i = right.size() - 30; i < right.size(); ++i) r += right[i];

    std::array<unsigned char, 30> x{};
    for (std::size_t i = 0; i < 30; ++i) x[i] = static_cast<unsigned char>(l[i] ^ r[i]);
    const Digest d1 = OpenSslMd5(x.data(), x.size());
    const Digest d2 = OpenSslMd5(d1.data(), d1.size());
    std::array<unsigned char, 32> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = d1[i];
        w[16 + i] = d2[i];
    }
    Bytes password;
    if (n <= 0) return password;
    const auto un = static_cast<std::size_t>(n);
    const auto m = static_cast<unsigned char>(w[un] ^ w[un + 1]);
    for (std::size_t k = 0; k < un; ++k)
        password += chars[static_cast<unsigned char>(w[k] ^ m) % chars.size()];
    return password;
}

// Text of ASCII, half-width katakana and double-byte characters, with
// characters that code page 932 encodes twice (rows 87, ED, EE, FA), pairs
// that are no character, the single bytes 80, A0 and FD-FF, and now and then
// a lead byte at the end.
Bytes RandomText(std::mt19937& rng, std::size_t maxChars) {
    Bytes s;
    const std::size_t count = rng() % (maxChars + 1);
    for (std::size_t i = 0; i < count; ++i) {
        switch (rng() % 6) {
        case 0: s += static_cast<char>(0xA1 + rng() % 0x3F); break;  // half-width katakana
        case 1:
        case 2: {
            static const unsigned char kLeads[] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x87, 0x88,
                                                   0x95, 0x98, 0x9F, 0xE0, 0xEA, 0xEB, 0xED,
                                                   0xEE, 0xEF, 0xF0, 0xF9, 0xFA, 0xFB, 0xFC};
            s += static_cast<char>(kLeads[rng() % sizeof kLeads]);
            const auto trail = static_cast<unsigned>(0x40 + rng() % 0xBD);  // 0x40..0xFC
            s += static_cast<char>(trail == 0x7F ? 0x80 : trail);
            break;
        }
        case 3: {
            static const unsigned char kOdd[] = {0x80, 0xA0, 0xFD, 0xFE, 0xFF};
            if (rng() % 2 == 0) {
                s += static_cast<char>(kOdd[rng() % sizeof kOdd]);
            } else {  // a lead byte before any byte: a blank, a control byte, a lead byte
                s += static_cast<char>(0x81 + rng() % 0x1F);
                s += static_cast<char>(rng() & 0xFF);
            }
            break;
        }
        default: s += static_cast<char>(0x20 + rng() % 0x5F); break;  // ASCII, blank included
        }
    }
    if (rng() % 8 == 0) s += static_cast<char>(0xE0 + rng() % 0x1D);  // a lead byte at the end
    return s;
}

TEST(IndependentDerivation, MatchesAStraightLineDerivationOverOpenSsl) {
    std::mt19937 rng(20240101);
    for (int round = 0; round < 20000; ++round) {
        const Bytes pass = RandomText(rng, 40);
        const Bytes id = RandomText(rng, 45);
        const int length = static_cast<int>(rng() % 31);
        Bytes chars = RandomBytes(rng, 1 + rng() % 300);  // up to beyond 256 entries, repeats allowed
        if (rng() % 3 == 0) chars = "2345678acefghkrsuwxyz";
        EXPECT_EQ(DerivePassword(pass, id, length, chars), ReferencePassword(pass, id, length, chars))
            << "round " << round << ": length " << length;
    }
}

}  // namespace
}  // namespace pelq
