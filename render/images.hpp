#pragma once

// The pixel records handed to and from the renderer: an RGBA8 image (rows
// top to bottom, 4 x width bytes each, no padding), the six sky faces in the
// sky pass's layer order, a captured frame (the window's with alpha 255, the
// model preview's with its alpha as drawn), and the
// TextureId that names an entry of the renderer's texture list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varlo {

using TextureId = std::size_t;

struct ImageView {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;
};

struct SkyFaces {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<std::span<const std::uint8_t>, 6> faces;
};

struct CapturedFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace varlo
