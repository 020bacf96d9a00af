// The render probe as the later pass tests use it: a scene file in, a PNG
// and one line per frame out.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/image.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::testing {
namespace {

struct ProbeRun {
    int status = -1;
    std::vector<std::string> lines;
};

ProbeRun run_probe(const TempFolder& folder, const std::string& scene) {
    write_file(folder / "scene.json", scene);
    const std::string command = std::string(VARLO_RENDER_PROBE) + " " + (folder / "scene.json").string() + " " +
                                (folder / "out.png").string() + " > " + (folder / "out.txt").string();
    ProbeRun run;
    run.status = std::system(command.c_str());
    std::ifstream out(folder / "out.txt");
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    return run;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RenderProbe, WritesTheLastCaptureAndATimerLinePerFrame) {
    TempFolder folder;
    const ProbeRun run = run_probe(folder, R"({"size": [64, 48], "frames": 8, "clear": [0.10, 0.12, 0.16, 1]})");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 8u);
    for (int frame = 1; frame <= 6; ++frame) EXPECT_EQ(run.lines[static_cast<std::size_t>(frame - 1)], fmt::format("frame {} gpu absent", frame));
    EXPECT_TRUE(run.lines[7].starts_with("frame 8 gpu ")) << run.lines[7];

    const std::optional<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 64u);
    EXPECT_EQ(png->height, 48u);
    for (std::size_t i = 0; i < png->rgba.size(); i += 4) {
        ASSERT_NEAR(png->rgba[i], 26, 2);
        ASSERT_NEAR(png->rgba[i + 1], 31, 2);
        ASSERT_NEAR(png->rgba[i + 2], 41, 2);
        ASSERT_EQ(png->rgba[i + 3], 255);
    }
}

TEST(RenderProbe, ReportsAResizeAndItsFailure) {
    TempFolder folder;
    const ProbeRun resized = run_probe(folder, R"({"size": [64, 48], "resize_to": [32, 16]})");
    ASSERT_EQ(resized.status, 0);
    ASSERT_FALSE(resized.lines.empty());
    EXPECT_EQ(resized.lines[0], "resize 32 16 ok");
    const std::optional<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 32u);

    const ProbeRun refused = run_probe(folder, R"({"size": [64, 48], "resize_to": [20000, 20]})");
    ASSERT_FALSE(refused.lines.empty());
    EXPECT_EQ(refused.lines[0], "resize 20000 20 error glTextureStorage2D failed: GL_INVALID_VALUE");
    EXPECT_NE(refused.status, 0);  // nothing to capture
}

}  // namespace
}  // namespace varlo::testing
