#pragma once

// An image's size read from its header alone, so a caller can refuse an
// image that is too big before anything is decoded. PNG, JPEG and TGA, told
// apart by their content. Entry points: ImageSize, read_image_size.

#include <cstdint>
#include <optional>
#include <span>

namespace varlo {

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

// None when the bytes are no image the decoder reads or the header gives a
// side of 0.
std::optional<ImageSize> read_image_size(std::span<const std::uint8_t> bytes);

}  // namespace varlo
