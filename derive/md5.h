#pragma once
// MD5 message digest (RFC 1321). The caller owns the context.
#include <cstdint>

// In our namespace: OpenSSL declares a different MD5_CTX of its own, and a
// program may link both.
namespace pelq {

// The chaining words A, B, C, D every message starts from.
inline constexpr std::uint32_t kMD5InitialState[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

struct MD5_CTX {
    std::uint32_t state[4];    // chaining words A, B, C, D
    std::uint32_t count[2];    // message length in bits mod 2^64, low word first
    unsigned char buffer[64];  // bytes of the block being filled
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const unsigned char* input, std::uint32_t inputLen);
// Writes the 16-byte digest and zeroes every field of the context.
void MD5Final(unsigned char digest[16], MD5_CTX* context);

// Compresses one 64-byte block into the chaining words: the step that
// MD5Update and MD5Final take for every block. The multi-lane digests are
// checked against it.
void MD5Transform(std::uint32_t state[4], const unsigned char block[64]);

}  // namespace pelq
