// Saving a capture into a temporary data folder: the PNG's header and pixels
// read back (alpha forced to 255), the stats file whole, replacement of an
// earlier capture, and each failure with what it leaves behind.

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/capture/capture_files.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

// Pixels that differ from one another, with alphas that are not 255.
CapturedFrame test_frame(std::uint32_t width, std::uint32_t height) {
    // Starts with no pixels. The loop appends four bytes per pixel, so rgba ends up holding
    // exactly width * height * 4 bytes, the length write_capture checks for.
    CapturedFrame frame{.width = width, .height = height, .rgba = {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
        // The cast keeps the low byte: pixel 4 gives 148, pixel 7 gives 259, which wraps to 3.
        frame.rgba.push_back(static_cast<std::uint8_t>(i * 37));
        frame.rgba.push_back(static_cast<std::uint8_t>(255 - i));
        frame.rgba.push_back(static_cast<std::uint8_t>(i * 11 + 5));
        // Every third pixel is fully transparent and the others carry their index, so pixel 4 has
        // alpha 4. A writer that copied alpha through would fail the opaque checks.
        frame.rgba.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i));
    }
    return frame;
}

// Reads four bytes, most significant first, as PNG stores its integers. The caller must make sure
// that at + 4 lies within the string.
std::uint32_t big_endian_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The cast to an unsigned byte matters where char is signed: a byte of 0x80 or more would
    // sign-extend and set all the higher bits of the value. The bytes 00 00 00 0d give 13.
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// What the decoder made of a PNG. channels is the count stored in the file, while rgba holds four
// bytes a pixel whatever that count is.
struct DecodedPng {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> rgba;
};

DecodedPng decode(const std::string& bytes) {
    DecodedPng png;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    // The last argument, 4, makes stb expand the pixels to RGBA, filling in alpha if the file has
    // none. The pointer frees the buffer with stb's own function on every way out.
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(data, length, &png.width, &png.height, &png.channels, 4), &stbi_image_free);
    // stb returns null for bytes it can't decode, and rgba then stays empty.
    if (pixels) png.rgba.assign(pixels.get(), pixels.get() + png.width * png.height * 4);
    return png;
}

class CaptureFiles : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so captures from one test are not seen by the
    // next.
    testing::TempFolder data;
    fs::path captures() const { return data / "captures"; }
    // The fallback text keeps a file that can't be read apart from an empty one, which matters
    // where a test expects "".
    std::string read(const fs::path& path) const { return read_whole_file(path).value_or("<unread>"); }
};

TEST_F(CaptureFiles, WritesAnOpaqueRgbaPngAndTheStatsText) {
    const CapturedFrame frame = test_frame(5, 3);
    // Neither "deeper" nor the folder below it exists yet, so this also covers creating the whole
    // chain down to captures.
    const Result<fs::path> saved = write_capture(data / "deeper" / "data", "a", frame, "version: 0.0.4\n");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    const fs::path png_path = data / "deeper" / "data" / "captures" / "a.png";
    EXPECT_EQ(*saved, png_path);
    EXPECT_EQ(capture_report(saved), "capture saved: " + png_path.string());
    EXPECT_EQ(read(png_path.parent_path() / "a.txt"), "version: 0.0.4\n");

    const std::string png = read(png_path);
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 for length, 4 for type, 13 of
    // data and 4 of checksum. Stopping here keeps the fixed offsets below in range.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(big_endian_at(png, 8), 13u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian_at(png, 16), 5u);
    EXPECT_EQ(big_endian_at(png, 20), 3u);
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 6) << "colour type RGBA";
    EXPECT_EQ(png[26], 0) << "compression";
    EXPECT_EQ(png[27], 0) << "filter";
    EXPECT_EQ(png[28], 0) << "interlace";
    // The explicit length is needed because the text starts with zero bytes. Without it the string
    // would be empty, and every file ends with an empty string.
    EXPECT_TRUE(png.ends_with(std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)));

    const DecodedPng decoded = decode(png);
    ASSERT_EQ(decoded.width, 5);
    ASSERT_EQ(decoded.height, 3);
    // The decoded pixels have four channels in any case, so only this shows that the file itself
    // stores alpha.
    EXPECT_EQ(decoded.channels, 4);
    std::vector<std::uint8_t> expected = frame.rgba;
    // Alpha is the fourth byte of each pixel, at 3, 7 and so on up to 59 for these 15 pixels. The
    // colours must come back unchanged.
    for (std::size_t alpha = 3; alpha < expected.size(); alpha += 4) expected[alpha] = 255;
    EXPECT_EQ(decoded.rgba, expected);
}

// A frame far larger than the 8 KiB write buffer comes out whole.
TEST_F(CaptureFiles, LargeFramePassesThroughTheBufferWhole) {
    const CapturedFrame frame = test_frame(300, 200);
    const Result<fs::path> saved = write_capture(data.path(), "big", frame, "");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    const DecodedPng decoded = decode(read(*saved));
    ASSERT_EQ(decoded.width, 300);
    ASSERT_EQ(decoded.height, 200);
    EXPECT_EQ(decoded.rgba[4 * 1234 + 0], frame.rgba[4 * 1234 + 0]);
    // 59999 is the last of the 300 * 200 pixels, so a tail lost on the way to the file shows here.
    // Its alpha in the frame is 95, which the next check expects as 255.
    EXPECT_EQ(decoded.rgba[4 * 59999 + 2], frame.rgba[4 * 59999 + 2]);
    EXPECT_EQ(decoded.rgba[4 * 59999 + 3], 255);
    EXPECT_EQ(read(captures() / "big.txt"), "");
}

TEST_F(CaptureFiles, ReplacesAnEarlierCaptureOfTheSameName) {
    // The first capture is larger in both files, so leftovers of it would show if the second only
    // wrote over the start. The stats comparison is the stricter one, as a PNG decoder can stop at
    // the end chunk.
    ASSERT_TRUE(write_capture(data.path(), "capture", test_frame(64, 48), std::string(500, 'x')).has_value());
    const Result<fs::path> again = write_capture(data.path(), "capture", test_frame(2, 1), "frame: 2\n");
    ASSERT_TRUE(again.has_value()) << again.error();
    const DecodedPng decoded = decode(read(captures() / "capture.png"));
    EXPECT_EQ(decoded.width, 2);
    EXPECT_EQ(decoded.height, 1);
    EXPECT_EQ(read(captures() / "capture.txt"), "frame: 2\n");
}

TEST_F(CaptureFiles, CapturesBeingAFileFails) {
    testing::write_file(captures(), "not a folder");
    const Result<fs::path> saved = write_capture(data.path(), "a", test_frame(2, 2), "x\n");
    ASSERT_FALSE(saved.has_value());
    // Only the start is compared, because the reason after the path comes from the system.
    EXPECT_TRUE(capture_report(saved).starts_with("capture failed: " + captures().string() + ": "))
        << capture_report(saved);
    EXPECT_EQ(read(captures()), "not a folder");
}

TEST_F(CaptureFiles, StatsFileThatCannotBeWrittenLeavesThePng) {
    // A folder already holding the name a.txt makes just the stats file fail. The PNG is written
    // first and stays in place although the call reports a failure.
    fs::create_directories(captures() / "a.txt");
    const Result<fs::path> saved = write_capture(data.path(), "a", test_frame(4, 4), "x\n");
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(capture_report(saved).starts_with("capture failed: " + (captures() / "a.txt").string() + ": "))
        << capture_report(saved);
    EXPECT_EQ(decode(read(captures() / "a.png")).width, 4);
}

TEST_F(CaptureFiles, FrameFailuresWriteNothing) {
    const Result<CapturedFrame> failed = failure("the read-back failed");
    EXPECT_EQ(capture_report(write_capture(data.path(), "a", failed, "x\n")), "capture failed: the read-back failed");
    CapturedFrame empty = test_frame(0, 0);
    // One side of zero is enough to refuse the frame. The other is set to 720 so that the message
    // shows both sides are reported as they are.
    empty.height = 720;
    EXPECT_EQ(capture_report(write_capture(data.path(), "a", empty, "x\n")),
              "capture failed: the frame is empty (0x720)");
    CapturedFrame short_frame = test_frame(3, 3);
    // A 3x3 frame needs 36 bytes, and dropping one leaves the 35 in the message.
    short_frame.rgba.pop_back();
    EXPECT_EQ(capture_report(write_capture(data.path(), "a", short_frame, "x\n")),
              "capture failed: the frame holds 35 bytes, not 3x3 pixels");
    // Even the folder is missing, so the frame is checked before anything is created on disk.
    EXPECT_FALSE(fs::exists(captures()));
}

TEST_F(CaptureFiles, OnlyPlainFileNames) {
    // The explicit length keeps the zero byte inside the last name, which would otherwise end at
    // "a".
    const std::vector<std::string> refused{"../x", "a/b", "", ".", "..", "a\\b", "/abs", std::string("a\0b", 3)};
    for (const std::string& name : refused) {
        EXPECT_FALSE(is_plain_file_name(name)) << name;
        EXPECT_EQ(capture_report(write_capture(data / "d", name, test_frame(1, 1), "x\n")),
                  "capture failed: " + name + " isn't a plain file name");
    }
    // This has to come before the accepted names, whose captures create the folder.
    EXPECT_FALSE(fs::exists(data / "d"));
    // Only "." and ".." are refused for their dots, so "..." passes. The loop variable is a
    // std::string so that the extensions can be added with +.
    for (const std::string name : {"a", "a.b", "...", "a..b", " spaced "}) {
        EXPECT_TRUE(is_plain_file_name(name)) << name;
        const Result<fs::path> saved = write_capture(data / "d", name, test_frame(1, 1), "x\n");
        ASSERT_TRUE(saved.has_value()) << name << ": " << saved.error();
        // The extension is added to the name and replaces nothing: "a.b" becomes "a.b.png".
        EXPECT_EQ(*saved, data / "d" / "captures" / (name + ".png"));
        EXPECT_EQ(read(data / "d" / "captures" / (name + ".txt")), "x\n") << name;
    }
}

}  // namespace
}  // namespace varlo
