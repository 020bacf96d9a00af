#pragma once

// The picture under each player's feet: the built-in soft round blob, or a
// picture of the player's own turned into a mask (only its alpha counts).
// Pure pixel work; reading the file and making the texture are the frame's.
// Entry points: builtin_shadow_side, builtin_shadow, shadow_mask.

#include <cstdint>
#include <span>
#include <vector>

namespace varlo {

inline constexpr std::uint32_t builtin_shadow_side = 64;

// 64 x 64 RGBA, black: alpha 191 over the middle (within 0.4 of the
// radius), fading smoothly to 0 at the rim and outside it.
std::vector<std::uint8_t> builtin_shadow();

// In place, on RGBA pixels: colours become black. A picture with any
// transparency keeps its alpha; a fully opaque one gets the alpha of its
// brightness, (3 R + 6 G + B) / 10, so white is solid shadow and black none.
void shadow_mask(std::span<std::uint8_t> rgba);

}  // namespace varlo
