#pragma once
// MD5 on many messages at once: 32 one-block messages compressed side
// by side in the processor's vector units (SSE2, AVX2 or AVX-512), with the
// scalar MD5 as the fallback and the reference. A derivation takes two
// single-block digests of fixed shape, so the IDs of a group never diverge.
//
// The path is chosen once, at the first call of ChosenMd5Path(): the widest
// the processor has, or the one named by the environment variable
// PELQ_MD5_LANES (scalar, sse2, avx2 or avx512), for tests and comparisons.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/i18n.h"

namespace pelq {

// Messages compressed at once, whatever the path: AVX-512 takes them in two
// registers, AVX2 in two passes of two, SSE2 in two passes of four. MD5's
// steps wait for each other, so a pass works on more than one register.
inline constexpr std::size_t kMd5Lanes = 32;

// kMd5Lanes 64-byte blocks, each already padded as MD5 pads a message that
// fits in one block, word-major: word k (bytes 4k..4k+3, little-endian) of
// lane j is word[k][j].
struct alignas(64) Md5LaneBlocks {
    std::uint32_t word[16][kMd5Lanes];
};

// Their digests, word-major: word k (digest bytes 4k..4k+3, little-endian)
// of lane j is word[k][j]. A digest's words can go into the next block as
// they stand.
struct alignas(64) Md5LaneDigests {
    std::uint32_t word[4][kMd5Lanes];
};

enum class Md5Path { Scalar, Sse2, Avx2, Avx512 };
inline constexpr Md5Path kMd5Paths[] = {Md5Path::Scalar, Md5Path::Sse2, Md5Path::Avx2, Md5Path::Avx512};

// "scalar", "sse2", "avx2", "avx512": the names PELQ_MD5_LANES takes.
std::string_view NameOf(Md5Path path) noexcept;

// Why this machine cannot take the path (for a test's skip, or through
// Translate() for an error), or empty when it can. The scalar path is
// always there.
std::string_view Md5PathMissing(Md5Path path) noexcept;

// Texts for Translate(): an unknown PELQ_MD5_LANES, and a path the machine
// lacks ({reason}: Md5PathMissing).
inline constexpr std::string_view kMsgUnknownMd5Path =
    N_("PELQ_MD5_LANES={value}: no such path; use scalar, sse2, avx2 or avx512");
inline constexpr std::string_view kMsgMissingMd5Path = N_("PELQ_MD5_LANES={value}: {reason}");

// The path of this process, chosen at the first call: PELQ_MD5_LANES when
// set and not empty, else the widest path the processor has. Throws
// pelq::Error (kMsgUnknownMd5Path, kMsgMissingMd5Path) for a value it
// cannot take; no path is chosen then.
Md5Path ChosenMd5Path();

// The digest of each lane's block, from MD5's initial chaining words.
// `path` must be one the machine has (Md5PathMissing empty).
void Md5CompressLanes(Md5Path path, const Md5LaneBlocks& blocks, Md5LaneDigests& digests) noexcept;

}  // namespace pelq
