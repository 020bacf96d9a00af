#include "model/image.hpp"

#include <stb/stb_image.h>

#include <climits>
#include <memory>

namespace varlo {

std::optional<DecodedImage> decode_image(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const auto length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) return std::nullopt;
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > max_image_side ||
        static_cast<std::uint32_t>(height) > max_image_side) {
        return std::nullopt;
    }
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4), &stbi_image_free);
    if (pixels == nullptr) return std::nullopt;
    DecodedImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    const std::size_t size = static_cast<std::size_t>(image.width) * 4 * image.height;
    image.rgba.assign(pixels.get(), pixels.get() + size);
    return image;
}

}  // namespace varlo
