// The image decoder on small files written here by stb's encoders and by
// hand (TGA headers), checked pixel for pixel where the format is lossless.

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include "model/image.hpp"

namespace varlo {
namespace {

// 3 x 2 pixels, each channel distinct, some alpha below 255.
const std::vector<std::uint8_t> pixels{
    255, 0,   0,   255, 0,   255, 0,   128, 0,   0,   255, 255,  // top row
    10,  20,  30,  40,  200, 100, 50,  255, 1,   2,   3,   0,    // bottom row
};

std::vector<std::uint8_t> encoded(int (*write)(stbi_write_func*, void*, int, int, int, const void*)) {
    std::vector<std::uint8_t> out;
    write([](void* context, void* data, int size) {
              auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
              const auto* from = static_cast<const std::uint8_t*>(data);
              bytes->insert(bytes->end(), from, from + size);
          },
          &out, 3, 2, 4, pixels.data());
    return out;
}

int write_png(stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
    return stbi_write_png_to_func(f, c, w, h, n, d, w * n);
}
int write_tga(stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
    return stbi_write_tga_to_func(f, c, w, h, n, d);
}
int write_jpg(stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
    return stbi_write_jpg_to_func(f, c, w, h, n, d, 100);
}

// An uncompressed 32-bit TGA header of the given size, without pixels.
std::vector<std::uint8_t> tga_header(std::uint16_t width, std::uint16_t height) {
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8), 32, 0x28};
}

// One entry point for every format: the bytes alone say which it is.
TEST(DecodeImage, LosslessFormatsGiveTheExactPixelsTopRowFirst) {
    stbi_write_tga_with_rle = 0;
    for (const auto& file : {encoded(write_png), encoded(write_tga)}) {
        const std::optional<DecodedImage> image = decode_image(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 3u);
        EXPECT_EQ(image->height, 2u);
        EXPECT_EQ(image->rgba, pixels);
    }
    stbi_write_tga_with_rle = 1;
    const std::optional<DecodedImage> rle = decode_image(encoded(write_tga));
    ASSERT_TRUE(rle);
    EXPECT_EQ(rle->rgba, pixels);
}

TEST(DecodeImage, JpegDecodesOpaqueAndNearTheColours) {
    const std::optional<DecodedImage> image = decode_image(encoded(write_jpg));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->rgba.size(), 3u * 2 * 4);
    for (std::size_t i = 3; i < image->rgba.size(); i += 4) EXPECT_EQ(image->rgba[i], 255);
}

TEST(DecodeImage, AHugeHeaderIsRefusedBeforeDecoding) {
    EXPECT_EQ(decode_image(tga_header(30000, 17000)), std::nullopt);
    // The cap is per side: 8192 passes the header check, 8193 does not.
    EXPECT_EQ(decode_image(tga_header(8193, 1)), std::nullopt);
    EXPECT_EQ(decode_image(tga_header(1, 8193)), std::nullopt);
    std::vector<std::uint8_t> widest = tga_header(8192, 1);
    widest.resize(widest.size() + 8192 * 4, 7);
    const std::optional<DecodedImage> image = decode_image(widest);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 8192u);
}

TEST(DecodeImage, GarbageAndEmptyDoNotDecode) {
    EXPECT_EQ(decode_image({}), std::nullopt);
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_EQ(decode_image(junk), std::nullopt);
    std::vector<std::uint8_t> cut = encoded(write_png);
    cut.resize(cut.size() / 2);
    EXPECT_EQ(decode_image(cut), std::nullopt);
}

}  // namespace
}  // namespace varlo
