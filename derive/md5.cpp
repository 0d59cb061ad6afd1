// MD5 after the reference code of RFC 1321: the same context record and
// calling order, with inline functions in place of its macros and explicit
// little-endian encode/decode in place of pointer casts.
#include "derive/md5.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string.h>  // explicit_bzero: a wipe the optimiser may not drop

namespace pelq {
namespace {

using std::uint32_t;

// The auxiliary functions, written so that x (the word computed by the step
// before) enters last: the rest can be worked out while x is still pending.
// F: (x & y) | (~x & z).
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// G: (x & z) | (y & ~z); the two halves share no bit, so | is +, and the
// compiler may add (y & ~z) into the sum early.
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) + (y & ~z); }
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y ^ z); }
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step of every round: a = b + ((a + f + X[k] + T[i]) <<< s); the caller
// passes f + X[k] + T[i] as `sum`.
inline void Step(uint32_t& a, uint32_t b, uint32_t sum, int s) { a = b + std::rotl(a + sum, s); }

inline uint32_t Decode32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void Encode32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Bytes waiting in the buffer: bits 3 to 8 of the low word of the bit count.
inline std::uint32_t BufferedBytes(const MD5_CTX* context) { return (context->count[0] >> 3) & 0x3Fu; }

}  // namespace

// Written out step by step with literal constants so that the whole state
// and the message words stay in registers.
void MD5Transform(std::uint32_t state[4], const unsigned char block[64]) {
    uint32_t x[16];
    for (std::size_t i = 0; i < 16; ++i) x[i] = Decode32(block + 4 * i);

    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];

    // Round 1
    Step(a, b, F(b, c, d) + x[0] + 0xd76aa478u, 7);
    Step(d, a, F(a, b, c) + x[1] + 0xe8c7b756u, 12);
    Step(c, d, F(d, a, b) + x[2] + 0x242070dbu, 17);
    Step(b, c, F(c, d, a) + x[3] + 0xc1bdceeeu, 22);
    Step(a, b, F(b, c, d) + x[4] + 0xf57c0fafu, 7);
    Step(d, a, F(a, b, c) + x[5] + 0x4787c62au, 12);
    Step(c, d, F(d, a, b) + x[6] + 0xa8304613u, 17);
    Step(b, c, F(c, d, a) + x[7] + 0xfd469501u, 22);
    Step(a, b, F(b, c, d) + x[8] + 0x698098d8u, 7);
    Step(d, a, F(a, b, c) + x[9] + 0x8b44f7afu, 12);
    Step(c, d, F(d, a, b) + x[10] + 0xffff5bb1u, 17);
    Step(b, c, F(c, d, a) + x[11] + 0x895cd7beu, 22);
    Step(a, b, F(b, c, d) + x[12] + 0x6b901122u, 7);
    Step(d, a, F(a, b, c) + x[13] + 0xfd987193u, 12);
    Step(c, d, F(d, a, b) + x[14] + 0xa679438eu, 17);
    Step(b, c, F(c, d, a) + x[15] + 0x49b40821u, 22);

    // Round 2
    Step(a, b, G(b, c, d) + x[1] + 0xf61e2562u, 5);
    Step(d, a, G(a, b, c) + x[6] + 0xc040b340u, 9);
    Step(c, d, G(d, a, b) + x[11] + 0x265e5a51u, 14);
    Step(b, c, G(c, d, a) + x[0] + 0xe9b6c7aau, 20);
    Step(a, b, G(b, c, d) + x[5] + 0xd62f105du, 5);
    Step(d, a, G(a, b, c) + x[10] + 0x02441453u, 9);
    Step(c, d, G(d, a, b) + x[15] + 0xd8a1e681u, 14);
    Step(b, c, G(c, d, a) + x[4] + 0xe7d3fbc8u, 20);
    Step(a, b, G(b, c, d) + x[9] + 0x21e1cde6u, 5);
    Step(d, a, G(a, b, c) + x[14] + 0xc33707d6u, 9);
    Step(c, d, G(d, a, b) + x[3] + 0xf4d50d87u, 14);
    Step(b, c, G(c, d, a) + x[8] + 0x455a14edu, 20);
    Step(a, b, G(b, c, d) + x[13] + 0xa9e3e905u, 5);
    Step(d, a, G(a, b, c) + x[2] + 0xfcefa3f8u, 9);
    Step(c, d, G(d, a, b) + x[7] + 0x676f02d9u, 14);
    Step(b, c, G(c, d, a) + x[12] + 0x8d2a4c8au, 20);

    // Round 3
    Step(a, b, H(b, c, d) + x[5] + 0xfffa3942u, 4);
    Step(d, a, H(a, b, c) + x[8] + 0x8771f681u, 11);
    Step(c, d, H(d, a, b) + x[11] + 0x6d9d6122u, 16);
    Step(b, c, H(c, d, a) + x[14] + 0xfde5380cu, 23);
    Step(a, b, H(b, c, d) + x[1] + 0xa4beea44u, 4);
    Step(d, a, H(a, b, c) + x[4] + 0x4bdecfa9u, 11);
    Step(c, d, H(d, a, b) + x[7] + 0xf6bb4b60u, 16);
    Step(b, c, H(c, d, a) + x[10] + 0xbebfbc70u, 23);
    Step(a, b, H(b, c, d) + x[13] + 0x289b7ec6u, 4);
    Step(d, a, H(a, b, c) + x[0] + 0xeaa127fau, 11);
    Step(c, d, H(d, a, b) + x[3] + 0xd4ef3085u, 16);
    Step(b, c, H(c, d, a) + x[6] + 0x04881d05u, 23);
    Step(a, b, H(b, c, d) + x[9] + 0xd9d4d039u, 4);
    Step(d, a, H(a, b, c) + x[12] + 0xe6db99e5u, 11);
    Step(c, d, H(d, a, b) + x[15] + 0x1fa27cf8u, 16);
    Step(b, c, H(c, d, a) + x[2] + 0xc4ac5665u, 23);

    // Round 4
    Step(a, b, I(b, c, d) + x[0] + 0xf4292244u, 6);
    Step(d, a, I(a, b, c) + x[7] + 0x432aff97u, 10);
    Step(c, d, I(d, a, b) + x[14] + 0xab9423a7u, 15);
    Step(b, c, I(c, d, a) + x[5] + 0xfc93a039u, 21);
    Step(a, b, I(b, c, d) + x[12] + 0x655b59c3u, 6);
    Step(d, a, I(a, b, c) + x[3] + 0x8f0ccc92u, 10);
    Step(c, d, I(d, a, b) + x[10] + 0xffeff47du, 15);
    Step(b, c, I(c, d, a) + x[1] + 0x85845dd1u, 21);
    Step(a, b, I(b, c, d) + x[8] + 0x6fa87e4fu, 6);
    Step(d, a, I(a, b, c) + x[15] + 0xfe2ce6e0u, 10);
    Step(c, d, I(d, a, b) + x[6] + 0xa3014314u, 15);
    Step(b, c, I(c, d, a) + x[13] + 0x4e0811a1u, 21);
    Step(a, b, I(b, c, d) + x[4] + 0xf7537e82u, 6);
    Step(d, a, I(a, b, c) + x[11] + 0xbd3af235u, 10);
    Step(c, d, I(d, a, b) + x[2] + 0x2ad7d2bbu, 15);
    Step(b, c, I(c, d, a) + x[9] + 0xeb86d391u, 21);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;

    // x holds the message: the mixed pass phrase and ID. Plain stores, kept
    // by the barrier (a call to explicit_bzero costs more than the stores).
    std::fill(std::begin(x), std::end(x), 0u);
    asm volatile("" : : "r"(x) : "memory");
}

void MD5Init(MD5_CTX* context) {
    context->count[0] = 0;
    context->count[1] = 0;
    std::copy(std::begin(kMD5InitialState), std::end(kMD5InitialState), context->state);
}

void MD5Update(MD5_CTX* context, const unsigned char* input, std::uint32_t inputLen) {
    std::uint32_t index = BufferedBytes(context);

    const std::uint32_t oldLow = context->count[0];
    context->count[0] = oldLow + (inputLen << 3);
    if (context->count[0] < oldLow) ++context->count[1];
    context->count[1] += inputLen >> 29;

    // std::copy_n rather than memcpy: a null input with length 0 is allowed.
    std::uint32_t done = 0;
    if (index != 0) {
        const std::uint32_t room = 64 - index;
        if (inputLen < room) {
            std::copy_n(input, inputLen, context->buffer + index);
            return;
        }
        std::copy_n(input, room, context->buffer + index);
        MD5Transform(context->state, context->buffer);
        done = room;
    }
    for (; inputLen - done >= 64; done += 64) {
        std::copy_n(input + done, 64, context->buffer);
        MD5Transform(context->state, context->buffer);
    }
    std::copy_n(input + done, inputLen - done, context->buffer);
}

void MD5Final(unsigned char digest[16], MD5_CTX* context) {
    const std::uint32_t index = BufferedBytes(context);
    unsigned char* const buffer = context->buffer;

    buffer[index] = 0x80;
    if (index >= 56) {
        std::fill(buffer + index + 1, buffer + 64, static_cast<unsigned char>(0));
        MD5Transform(context->state, context->buffer);
        std::fill(buffer, buffer + 56, static_cast<unsigned char>(0));
    } else {
        std::fill(buffer + index + 1, buffer + 56, static_cast<unsigned char>(0));
    }
    Encode32(buffer + 56, context->count[0]);
    Encode32(buffer + 60, context->count[1]);
    MD5Transform(context->state, context->buffer);

    for (std::size_t i = 0; i < 4; ++i) Encode32(digest + 4 * i, context->state[i]);

    // The context held the pass phrase's digest material: leave nothing behind.
    explicit_bzero(context, sizeof *context);
}

}  // namespace pelq
