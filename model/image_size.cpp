#include "model/image_size.hpp"

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <climits>

namespace varlo {

namespace {

// A PNG's size from its IHDR chunk: the decoder's own header reading gives
// up on images whose pixels would pass a gigabyte, which are the very ones
// a caller must be told the size of.
std::optional<ImageSize> png_header_size(std::span<const std::uint8_t> bytes) {
    constexpr std::array<std::uint8_t, 12> signature_and_length{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    constexpr std::size_t header_end = 24;
    if (bytes.size() < header_end || !std::equal(signature_and_length.begin(), signature_and_length.end(), bytes.begin())) {
        return std::nullopt;
    }
    if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') return std::nullopt;
    const auto big_endian = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
    };
    const ImageSize size{big_endian(16), big_endian(20)};
    if (size.width == 0 || size.height == 0) return std::nullopt;
    return size;
}

}  // namespace

std::optional<ImageSize> read_image_size(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels) == 0) {
        return png_header_size(bytes);
    }
    if (width <= 0 || height <= 0) return std::nullopt;
    return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

}  // namespace varlo
