// Saving a captured frame as PNG: the header's format fields, the pixels
// read back in order and fully opaque, an existing file replaced, and the
// failures' texts.

#include "render/png_file.hpp"

#include <stb/stb_image.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

// 3 x 2 pixels, each its own colour, alpha anything but 255.
std::vector<std::uint8_t> see_through_pixels() {
    std::vector<std::uint8_t> pixels;
    for (std::uint8_t i = 0; i < 6; ++i) {
        // Pixel i is (10i, 10i + 1, 10i + 2, i), so the last one is (50, 51, 52, 5). All channels
        // of a pixel differ, which exposes swapped channels as well as swapped pixels or rows.
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(10 * i + 1),
                                     static_cast<std::uint8_t>(10 * i + 2), static_cast<std::uint8_t>(i)});
    }
    return pixels;
}

TEST(SaveCapturePng, EightBitRgbaNotInterlacedOpaqueInOrder) {
    testing::TempFolder folder;
    const std::filesystem::path file = folder / "shot.png";
    const std::vector<std::uint8_t> pixels = see_through_pixels();
    ASSERT_TRUE(save_capture_png(file, 3, 2, pixels));
    const std::string bytes = read_whole_file(file).value_or("");
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13 and checksum 4.
    // Anything longer than 33 bytes makes the fixed offsets below valid to read.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    // The explicit length 8 is needed because the zero bytes would otherwise end the literal at
    // once. The chunk's data starts at 16, and both numbers are big-endian.
    EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\0\3\0\0\0\2", 8));  // width, height
    EXPECT_EQ(bytes[24], 8);                                             // bit depth
    EXPECT_EQ(bytes[25], 6);                                             // colour type: RGBA
    EXPECT_EQ(bytes[28], 0);                                             // not interlaced
    int width = 0, height = 0, channels = 0;
    // The final 4 asks stb for four channels, so the result is 3 x 2 x 4 = 24 bytes, the count
    // compared below. The buffer belongs to the caller and is freed after the comparison.
    stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                             static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    std::vector<std::uint8_t> expected = pixels;
    for (std::size_t alpha = 3; alpha < expected.size(); alpha += 4) expected[alpha] = 255;
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + 24), expected);
    stbi_image_free(decoded);
}

TEST(SaveCapturePng, AnExistingFileIsReplaced) {
    testing::TempFolder folder;
    const std::filesystem::path file = folder / "shot.png";
    // Far larger than the new image, so old bytes left behind its end would keep the file at
    // 100,000 bytes and fail the size check, even though the signature at the start was right.
    testing::write_file(file, std::string(100'000, 'x'));
    ASSERT_TRUE(save_capture_png(file, 3, 2, see_through_pixels()));
    const std::string bytes = read_whole_file(file).value_or("");
    EXPECT_LT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, 4), "\x89PNG");
}

// Covers a path that cannot be opened, a zero side and a short buffer: 3 x 2 pixels need 24 bytes
// and 20 are given. The texts are compared whole, so changing a message means changing it here
// too.
TEST(SaveCapturePng, Failures) {
    testing::TempFolder folder;
    const Status missing_folder = save_capture_png(folder / "no/such/shot.png", 3, 2, see_through_pixels());
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error(), "No such file or directory");
    const Status empty = save_capture_png(folder / "empty.png", 0, 2, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "the frame is empty (0x2)");
    EXPECT_TRUE(std::filesystem::exists(folder / "empty.png"));  // created before the check, as it stays
    const Status short_pixels = save_capture_png(folder / "short.png", 3, 2, std::vector<std::uint8_t>(20));
    ASSERT_FALSE(short_pixels);
    EXPECT_EQ(short_pixels.error(), "the frame holds 20 bytes, not 3x2 pixels");
}

}  // namespace
}  // namespace varlo
