/*
 * Picks the MD5 implementation for the process and hands groups of lane blocks to it.
 * ChosenMd5Path settles the choice through PathOfEnvironment, which matches a name or falls back
 * to WidestPath; both ask Md5PathMissing what the processor offers. Md5CompressLanes then only
 * dispatches on the path it is given and does not test the processor again, so the choice has to
 * come first.
 */
#include "derive/md5_lanes.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "derive/md5.h"
#include "platform/error.h"

namespace pelq {

#if PELQ_MD5_LANES_X86
// In md5_lanes_sse2.cpp, md5_lanes_avx2.cpp and md5_lanes_avx512.cpp.
void Md5CompressLanesSse2(const Md5LaneBlocks& blocks, Md5LaneDigests& digests) noexcept;
void Md5CompressLanesAvx2(const Md5LaneBlocks& blocks, Md5LaneDigests& digests) noexcept;
void Md5CompressLanesAvx512(const Md5LaneBlocks& blocks, Md5LaneDigests& digests) noexcept;
#endif

namespace {

// One lane after another through the scalar MD5.
void CompressLanesScalar(const Md5LaneBlocks& blocks, Md5LaneDigests& digests) noexcept {
    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
        unsigned char block[64];
        for (std::size_t k = 0; k < 16; ++k) {
            const std::uint32_t w = blocks.word[k][lane];
            // MD5Transform reads bytes, so each word is unpacked low byte first: 0x64636261
            // becomes 61 62 63 64.
            for (std::size_t b = 0; b < 4; ++b) block[4 * k + b] = static_cast<unsigned char>(w >> (8 * b));
        }
        std::uint32_t state[4];
        // Every lane is a message of its own, so the chaining words start afresh instead of
        // carrying over from the lane before.
        std::copy(std::begin(kMD5InitialState), std::end(kMD5InitialState), state);
        MD5Transform(state, block);
        for (std::size_t k = 0; k < 4; ++k) digests.word[k][lane] = state[k];
    }
}

Md5Path WidestPath() noexcept {
    Md5Path widest = Md5Path::Scalar;
    // The last available path wins, so kMd5Paths must stay ordered from narrowest to widest: with
    // SSE2 and AVX2 but no AVX-512, widest ends as Avx2.
    for (const Md5Path path : kMd5Paths) {
        if (Md5PathMissing(path).empty()) widest = path;
    }
    return widest;
}

Md5Path PathOfEnvironment() {
    const char* value = std::getenv("PELQ_MD5_LANES");
    if (value == nullptr || *value == '\0') return WidestPath();
    for (const Md5Path path : kMd5Paths) {
        // The match is exact and case-sensitive: "AVX2" matches no path and ends in the throw
        // below the loop.
        if (NameOf(path) != value) continue;
        const std::string_view missing = Md5PathMissing(path);
        // A path asked for by name is never swapped for a narrower one, so a comparison cannot
        // silently measure another path.
        if (!missing.empty()) {
            throw Error(Format(Translate(kMsgMissingMd5Path),
                               {{"value", Printable(value)}, {"reason", Translate(missing)}}));
        }
        return path;
    }
    throw Error(Format(Translate(kMsgUnknownMd5Path), {{"value", Printable(value)}}));
}

}  // namespace

std::string_view NameOf(Md5Path path) noexcept {
    switch (path) {
    case Md5Path::Sse2: return "sse2";
    case Md5Path::Avx2: return "avx2";
    case Md5Path::Avx512: return "avx512";
    case Md5Path::Scalar: break;
    }
    return "scalar";
}

std::string_view Md5PathMissing(Md5Path path) noexcept {
    // Answered ahead of the #if, so the scalar path is available in both kinds of build.
    if (path == Md5Path::Scalar) return {};
#if PELQ_MD5_LANES_X86
    __builtin_cpu_init();  // also right when called before main (a static initialiser)
    switch (path) {
    case Md5Path::Sse2:
        if (!__builtin_cpu_supports("sse2")) return N_("this processor has no SSE2");
        break;
    case Md5Path::Avx2:
        if (!__builtin_cpu_supports("avx2")) return N_("this processor has no AVX2");
        break;
    case Md5Path::Avx512:
        if (!__builtin_cpu_supports("avx512f")) return N_("this processor has no AVX-512");
        break;
    case Md5Path::Scalar: break;
    }
    return {};
#else
    return N_("this build has only the scalar path (not an x86-64 processor)");
#endif
}

Md5Path ChosenMd5Path() {
    // Initialised once, even with concurrent first calls. If PathOfEnvironment throws, the static
    // stays uninitialised and the next call reads the environment again.
    static const Md5Path chosen = PathOfEnvironment();
    return chosen;
}

void Md5CompressLanes(Md5Path path, const Md5LaneBlocks& blocks, Md5LaneDigests& digests) noexcept {
    switch (path) {
#if PELQ_MD5_LANES_X86
    case Md5Path::Sse2: return Md5CompressLanesSse2(blocks, digests);
    case Md5Path::Avx2: return Md5CompressLanesAvx2(blocks, digests);
    case Md5Path::Avx512: return Md5CompressLanesAvx512(blocks, digests);
#endif
    // Takes Scalar and, in a build without the vector paths, every other value too.
    default: return CompressLanesScalar(blocks, digests);
    }
}

}  // namespace pelq
