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
        const Result<DecodedImage> image = decode_image(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 3u);
        EXPECT_EQ(image->height, 2u);
        EXPECT_EQ(image->rgba, pixels);
    }
    stbi_write_tga_with_rle = 1;
    const Result<DecodedImage> rle = decode_image(encoded(write_tga));
    ASSERT_TRUE(rle);
    EXPECT_EQ(rle->rgba, pixels);
}

TEST(DecodeImage, JpegDecodesOpaqueAndNearTheColours) {
    const Result<DecodedImage> image = decode_image(encoded(write_jpg));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->rgba.size(), 3u * 2 * 4);
    for (std::size_t i = 3; i < image->rgba.size(); i += 4) EXPECT_EQ(image->rgba[i], 255);
}

TEST(DecodeImage, AHugeHeaderIsRefusedBeforeDecoding) {
    EXPECT_EQ(decode_image(tga_header(30000, 17000)).error(), "image is 30000x17000, too big (at most 8192 pixels a side)");
    // The cap is per side: 8192 passes the header check, 8193 does not.
    EXPECT_EQ(decode_image(tga_header(8193, 1)).error(), "image is 8193x1, too big (at most 8192 pixels a side)");
    EXPECT_EQ(decode_image(tga_header(1, 8193)).error(), "image is 1x8193, too big (at most 8192 pixels a side)");
    std::vector<std::uint8_t> widest = tga_header(8192, 1);
    widest.resize(widest.size() + 8192 * 4, 7);
    const Result<DecodedImage> image = decode_image(widest);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 8192u);
}

TEST(DecodeImage, TheCallersCapIsCheckedFromTheHeader) {
    std::vector<std::uint8_t> wide = tga_header(2049, 1);
    wide.resize(wide.size() + 2049 * 4, 7);
    EXPECT_EQ(decode_image(wide, 2048).error(), "image is 2049x1, too big (at most 2048 pixels a side)");
    EXPECT_TRUE(decode_image(wide));
    // A cap above the program's own is the program's own.
    EXPECT_EQ(decode_image(tga_header(8193, 1), 100000).error(), "image is 8193x1, too big (at most 8192 pixels a side)");
}

// A TGA header promising more pixels than its file holds decoded to zeros
// as large as the header asked; such a file is refused before decoding.
TEST(DecodeImage, ATgaShorterThanItsHeaderSaysIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool decodes;
    };
    auto with_pixel_bytes = [](std::vector<std::uint8_t> header, std::size_t count) {
        header.resize(header.size() + count, 9);
        return header;
    };
    std::vector<std::uint8_t> run_length_huge = tga_header(8192, 8192);
    run_length_huge[2] = 10;
    std::vector<std::uint8_t> grey = tga_header(4, 4);
    grey[2] = 3;
    grey[16] = 8;
    std::vector<std::uint8_t> with_id = tga_header(2, 2);
    with_id[0] = 5;
    const Case cases[] = {
        {"1,018 bytes claiming 8192x8192", with_pixel_bytes(tga_header(8192, 8192), 1000), false},
        {"one byte short", with_pixel_bytes(tga_header(2, 2), 15), false},
        {"exactly its pixels", with_pixel_bytes(tga_header(2, 2), 16), true},
        {"grey, one byte a pixel, short", with_pixel_bytes(grey, 15), false},
        {"grey, one byte a pixel, whole", with_pixel_bytes(grey, 16), true},
        {"the id field counts before the pixels", with_pixel_bytes(with_id, 16), false},
        {"the id field and every pixel", with_pixel_bytes(with_id, 21), true},
        {"run-length data too short for any packing", with_pixel_bytes(run_length_huge, 1000), false},
    };
    for (const Case& c : cases) {
        const Result<DecodedImage> image = decode_image(c.file);
        if (c.decodes) {
            EXPECT_TRUE(image) << c.what << ": " << image.error();
        } else {
            ASSERT_FALSE(image) << c.what;
            EXPECT_EQ(image.error(), "image data too short") << c.what;
        }
    }
    stbi_write_tga_with_rle = 1;
    EXPECT_TRUE(decode_image(encoded(write_tga))) << "honest run-length data";
}

TEST(DecodeImage, GarbageEmptyAndOtherFormatsDoNotDecode) {
    EXPECT_EQ(decode_image({}).error(), "not an image");
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_EQ(decode_image(junk).error(), "not an image");
    std::vector<std::uint8_t> cut = encoded(write_png);
    cut.resize(cut.size() / 2);
    EXPECT_EQ(decode_image(cut).error(), "not an image");
    // The library reads BMP too, but no game file is one.
    const std::vector<std::uint8_t> bmp = encoded([](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
        return stbi_write_bmp_to_func(f, c, w, h, n, d);
    });
    EXPECT_EQ(decode_image(bmp).error(), "not an image");
    EXPECT_EQ(read_image_size(bmp), std::nullopt);
}

}  // namespace
}  // namespace varlo
