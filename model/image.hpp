#pragma once

// The one image decoder of the program: PNG, JPEG and TGA, told apart by
// their content (never by the file's name), decoded to RGBA8 rows from top
// to bottom. An image costs what its file holds: sides above the caller's
// cap (8192 at most) are refused from the header alone, before any
// decoding, and so is an uncompressed (or run-length) TGA whose file is
// shorter than its header's pixel count needs, since a header of a few
// bytes can otherwise ask for gigabytes of zeros. Entry points:
// read_image_size, decode_image.
//
// Failure texts of decode_image: "not an image", "image data too short",
// "image is {}x{}, too big (at most {} pixels a side)".

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // 4 x width x height bytes
};

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

inline constexpr std::uint32_t max_image_side = 8192;

// The size a PNG, JPEG or TGA header gives, or none for anything else (or
// a side of 0). Read from the header alone, so a caller can refuse an image
// that is too big before anything is decoded.
std::optional<ImageSize> read_image_size(std::span<const std::uint8_t> bytes);

// The decoded image; max_side (at most max_image_side) caps both sides.
Result<DecodedImage> decode_image(std::span<const std::uint8_t> bytes, std::uint32_t max_side = max_image_side);

}  // namespace varlo
