#pragma once

// The one image decoder of the program: PNG, JPEG and TGA, told apart by
// their content (never by the file's name), decoded to RGBA8 rows from top
// to bottom. Images wider or taller than 8192 pixels are refused from the
// header alone, before any decoding: a TGA header of a few bytes can ask
// for gigabytes. A refusal is the same as bytes that do not decode, so the
// callers' fallbacks go on. Entry point: decode_image.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varlo {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // 4 x width x height bytes
};

inline constexpr std::uint32_t max_image_side = 8192;

std::optional<DecodedImage> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace varlo
