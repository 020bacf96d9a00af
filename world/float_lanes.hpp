#pragma once

// Four floats side by side, compared and computed in one instruction where
// the machine has one: the brush tree's box tests and the brushes' plane
// groups. Each lane is plain IEEE float arithmetic, the same to the bit as
// the one-at-a-time code (nothing is fused or reordered).
//
// Entry points: FloatLanes, splat, lane_bits.

#include <bit>
#include <cstdint>

namespace varlo {

using FloatLanes = float __attribute__((vector_size(16)));
// What comparing two FloatLanes gives: all ones in a lane where it holds.
using LaneMask = std::int32_t __attribute__((vector_size(16)));

inline FloatLanes splat(float value) { return FloatLanes{value, value, value, value}; }

// One bit per lane where the mask holds, lane 0 the lowest.
[[gnu::always_inline]] inline std::uint32_t lane_bits(LaneMask mask) {
#if defined(__SSE__)
    return static_cast<std::uint32_t>(__builtin_ia32_movmskps(std::bit_cast<FloatLanes>(mask)));
#else
    return (static_cast<std::uint32_t>(mask[0]) & 1u) | (static_cast<std::uint32_t>(mask[1]) & 2u) |
           (static_cast<std::uint32_t>(mask[2]) & 4u) | (static_cast<std::uint32_t>(mask[3]) & 8u);
#endif
}

}  // namespace varlo
