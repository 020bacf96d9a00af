#include "model/image.hpp"

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include <fmt/format.h>

namespace varlo {
namespace {

enum class ImageKind { png, jpeg, tga };

std::uint32_t little_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The TGA header's facts that bound how many bytes its pixels take.
struct TgaHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pixel_offset = 0;  // where the pixel data starts
    std::uint64_t bytes_per_pixel = 0;
    bool run_length = false;
};

constexpr std::size_t tga_header_size = 18;

// A TGA header of a type the decoder reads (paletted, true-colour or grey;
// plain or run-length), or none.
std::optional<TgaHeader> read_tga_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < tga_header_size) return std::nullopt;
    const std::uint8_t id_length = bytes[0];
    const std::uint8_t map_type = bytes[1];
    const std::uint8_t type = bytes[2];
    if (map_type > 1) return std::nullopt;
    const bool plain = type >= 1 && type <= 3;
    const bool run_length = type >= 9 && type <= 11;
    if (!plain && !run_length) return std::nullopt;
    const std::uint32_t map_length = little_u16(bytes, 5);
    const std::uint32_t map_bits = bytes[7];
    const std::uint32_t bits = bytes[16];
    if (bits == 0) return std::nullopt;
    TgaHeader header;
    header.width = little_u16(bytes, 12);
    header.height = little_u16(bytes, 14);
    header.pixel_offset = tga_header_size + id_length + (map_type == 1 ? std::uint64_t{map_length} * ((map_bits + 7) / 8) : 0);
    header.bytes_per_pixel = (bits + 7) / 8;
    header.run_length = run_length;
    return header;
}

// The fewest file bytes that can honestly hold the header's pixels: every
// pixel stored for a plain image; for run-length data at least one packet
// (a count byte and one pixel) per 128 pixels.
std::uint64_t least_tga_bytes(const TgaHeader& header) {
    const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
    if (!header.run_length) return header.pixel_offset + pixels * header.bytes_per_pixel;
    return header.pixel_offset + (pixels + 127) / 128 * (1 + header.bytes_per_pixel);
}

ImageKind kind_of(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= sizeof png && std::equal(std::begin(png), std::end(png), bytes.begin())) return ImageKind::png;
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return ImageKind::jpeg;
    return ImageKind::tga;
}

// A PNG's size from its IHDR chunk: the decoder's own header reading gives
// up on images whose pixels would pass a gigabyte, which are the very ones
// a caller must be told the size of.
std::optional<ImageSize> png_header_size(std::span<const std::uint8_t> bytes) {
    constexpr std::array<std::uint8_t, 12> signature_and_length{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    constexpr std::size_t header_end = 24;
    if (bytes.size() < header_end ||
        !std::equal(signature_and_length.begin(), signature_and_length.end(), bytes.begin())) {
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
    // Only a header of its own kind is taken: the library would also read
    // formats this program never ships, each with its own ways to ask for
    // memory its file does not hold.
    if (kind_of(bytes) == ImageKind::tga && !read_tga_header(bytes)) return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels) == 0) {
        return kind_of(bytes) == ImageKind::png ? png_header_size(bytes) : std::nullopt;
    }
    if (width <= 0 || height <= 0) return std::nullopt;
    return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

Result<DecodedImage> decode_image(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
    max_side = std::min(max_side, max_image_side);
    const std::optional<ImageSize> size = read_image_size(bytes);
    if (!size) return failure("not an image");
    if (size->width > max_side || size->height > max_side) {
        return failure(
            fmt::format("image is {}x{}, too big (at most {} pixels a side)", size->width, size->height, max_side));
    }
    if (kind_of(bytes) == ImageKind::tga) {
        const std::optional<TgaHeader> header = read_tga_header(bytes);
        if (!header || header->width != size->width || header->height != size->height) return failure("not an image");
        if (bytes.size() < least_tga_bytes(*header)) return failure("image data too short");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4),
        &stbi_image_free);
    if (pixels == nullptr) return failure("not an image");
    if (static_cast<std::uint32_t>(width) != size->width || static_cast<std::uint32_t>(height) != size->height) {
        return failure("not an image");
    }
    DecodedImage image{size->width, size->height, {}};
    const std::size_t byte_count = static_cast<std::size_t>(image.width) * 4 * image.height;
    image.rgba.assign(pixels.get(), pixels.get() + byte_count);
    return image;
}

}  // namespace varlo
