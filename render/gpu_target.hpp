#pragma once

// A colour texture (RGBA8) and a depth texture (32-bit float) under one
// framebuffer: the shape of the back buffer's targets and of the model
// preview's. Entry points: create_colour_depth_target,
// delete_colour_depth_target. GL-side, like every render/gpu* file.

#include <cstdint>

#include "platform/result.hpp"

namespace varlo {

struct ColourDepthTarget {
    std::uint32_t framebuffer = 0;
    std::uint32_t colour = 0;
    std::uint32_t depth = 0;
};

// Colour, depth, then the framebuffer over both, checked complete; on any
// failure every object made so far is deleted and the GL call is named.
Result<ColourDepthTarget> create_colour_depth_target(std::uint32_t width, std::uint32_t height);

// Deletes whichever of the three objects exist.
void delete_colour_depth_target(const ColourDepthTarget& target);

}  // namespace varlo
