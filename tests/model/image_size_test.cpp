// An image's size read from its header alone: the decoder's formats told
// apart by content, a PNG whose pixels would pass a gigabyte still
// measured from its IHDR chunk, and what is no image giving none.

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <string>
#include <vector>

#include "model/image.hpp"

namespace varlo {
namespace {

std::vector<std::uint8_t> png_of(int width, int height) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3), 9);
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::uint8_t*>(data);
            static_cast<std::vector<std::uint8_t>*>(context)->insert(static_cast<std::vector<std::uint8_t>*>(context)->end(),
                                                                    bytes, bytes + size);
        },
        &out, width, height, 3, pixels.data(), width * 3);
    return out;
}

TEST(ImageSize, ReadFromTheHeaderOfEachFormat) {
    EXPECT_EQ(read_image_size(png_of(7, 3)), (ImageSize{7, 3}));
    // A TGA header: uncompressed true colour, 5 x 2, 24 bits, then its pixels.
    std::vector<std::uint8_t> tga{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 2, 0, 24, 0};
    tga.resize(tga.size() + 5 * 2 * 3, 1);
    EXPECT_EQ(read_image_size(tga), (ImageSize{5, 2}));
    const std::string words = "no image at all";
    EXPECT_FALSE(read_image_size(std::span(reinterpret_cast<const std::uint8_t*>(words.data()), words.size())));
    EXPECT_FALSE(read_image_size({}));
}

TEST(ImageSize, AHugePngIsMeasuredThoughTheDecoderWouldRefuseItsHeader) {
    std::vector<std::uint8_t> huge = png_of(20000, 1);
    // The height in the IHDR chunk made 20000: 1.2 GB of RGB pixels.
    huge[22] = 0x4e;
    huge[23] = 0x20;
    EXPECT_EQ(read_image_size(huge), (ImageSize{20000, 20000}));
    huge[16] = huge[17] = huge[18] = huge[19] = 0;
    EXPECT_FALSE(read_image_size(huge)) << "a side of 0";
}

}  // namespace
}  // namespace varlo
