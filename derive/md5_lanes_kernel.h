#pragma once
// The rounds of MD5 on a vector of kMd5Lanes words, one message per lane.
// Included only by md5_lanes_sse2.cpp, md5_lanes_avx2.cpp and
// md5_lanes_avx512.cpp, each compiled for its own instruction set: the
// compiler splits the file's vector into the registers that set has (four
// SSE2 registers, two AVX2 registers or two AVX-512 registers), which also
// interleaves independent chains of steps. Everything here has
// internal linkage, so no copy compiled for one set can stand in for
// another's.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "derive/md5.h"
#include "derive/md5_lanes.h"

namespace pelq {
namespace {  // NOLINT(cert-dcl59-cpp, google-build-namespaces): one copy per instruction set

// Lanes: the including file's vector of 32-bit words, as wide as suits its
// instruction set; kMd5Lanes lanes take kMd5Lanes / its width passes.

// RFC 1321: the additive constants, the rotation of each step, and the
// message word each step takes.
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
// Round r takes word (kFirst[r] + kStride[r] * i) mod 16 in its step i.
constexpr int kFirst[4] = {0, 1, 5, 0};
constexpr int kStride[4] = {1, 5, 3, 7};

template <int Round, class Lanes>
inline Lanes Mix(Lanes b, Lanes c, Lanes d) {
    if constexpr (Round == 0) return d ^ (b & (c ^ d));   // F
    if constexpr (Round == 1) return (b & d) | (c & ~d);  // G
    if constexpr (Round == 2) return b ^ c ^ d;           // H
    if constexpr (Round == 3) return c ^ (b | ~d);        // I
}

// Step i: a = b + ((a + mix(b, c, d) + X[k] + T[i]) <<< s).
template <int I, class Lanes>
inline void Step(const Lanes* x, Lanes& a, Lanes b, Lanes c, Lanes d) {
    constexpr int round = I / 16;
    constexpr int s = kS[round][I % 4];
    constexpr int k = (kFirst[round] + kStride[round] * (I % 16)) % 16;
    const Lanes sum = a + Mix<round, Lanes>(b, c, d) + (x[k] + kT[I]);
    a = b + ((sum << s) | (sum >> (32 - s)));
}

// Steps 4q to 4q + 3: each writes the word the one before it read as d.
template <int Q, class Lanes>
inline void FourSteps(const Lanes* x, Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    Step<4 * Q>(x, a, b, c, d);
    Step<4 * Q + 1>(x, d, a, b, c);
    Step<4 * Q + 2>(x, c, d, a, b);
    Step<4 * Q + 3>(x, b, c, d, a);
}

template <class Lanes, int... Q>
inline void AllSteps(const Lanes* x, Lanes& a, Lanes& b, Lanes& c, Lanes& d,
                     std::integer_sequence<int, Q...>) {
    (FourSteps<Q>(x, a, b, c, d), ...);
}

template <class Lanes>
inline void CompressLanes(const Md5LaneBlocks& blocks, Md5LaneDigests& digests) noexcept {
    constexpr std::size_t width = sizeof(Lanes) / sizeof(std::uint32_t);
    static_assert(kMd5Lanes % width == 0);
    for (std::size_t from = 0; from < kMd5Lanes; from += width) {
        Lanes x[16];
        for (std::size_t k = 0; k < 16; ++k) __builtin_memcpy(&x[k], &blocks.word[k][from], sizeof x[k]);
        Lanes a = Lanes{} + kMD5InitialState[0];
        Lanes b = Lanes{} + kMD5InitialState[1];
        Lanes c = Lanes{} + kMD5InitialState[2];
        Lanes d = Lanes{} + kMD5InitialState[3];
        AllSteps(x, a, b, c, d, std::make_integer_sequence<int, 16>{});
        const Lanes out[4] = {a + kMD5InitialState[0], b + kMD5InitialState[1], c + kMD5InitialState[2],
                              d + kMD5InitialState[3]};
        for (std::size_t k = 0; k < 4; ++k) __builtin_memcpy(&digests.word[k][from], &out[k], sizeof out[k]);
        // x held the messages (in a derivation, pass phrase and ID mixed):
        // plain stores, kept by the barrier.
        for (Lanes& w : x) w = Lanes{};
        asm volatile("" : : "r"(x) : "memory");
    }
}

}  // namespace
}  // namespace pelq
