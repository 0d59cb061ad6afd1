// The multi-lane MD5 compiled for SSE2 (this file's compile options in
// derive/CMakeLists.txt); taken only where the processor has it. 16 lanes
// a pass, in four registers: chains of steps that do not wait for each other.
#include "derive/md5_lanes_kernel.h"

namespace pelq {

void Md5CompressLanesSse2(const Md5LaneBlocks& blocks, Md5LaneDigests& digests) noexcept {
    using Lanes = std::uint32_t __attribute__((vector_size(16 * sizeof(std::uint32_t))));
    CompressLanes<Lanes>(blocks, digests);
}

}  // namespace pelq
