// The client started for the replay viewer over a data folder with three
// demos, as a player sees it: the "replays" window in the middle of the
// screen with one text row per demo and nothing below them.

#include <csignal>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"

namespace varlo::test {
namespace {

using namespace std::chrono_literals;
using varlo::testing::TempFolder;

// How many pixels of the rectangle have a channel brighter than `level`.
int bright_count(const stbi_uc* pixels, int width, int x0, int y0, int x1, int y1, int level) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const stbi_uc* p = pixels + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
            count += std::max({p[0], p[1], p[2]}) > level ? 1 : 0;
        }
    }
    return count;
}

TEST(ClientReplays, TheViewerListsTheDemosOfTheDataFolder) {
    TempFolder home;
    const std::vector<std::uint8_t> demo = DemoBytesBuilder{}.header().bytes;
    const std::string bytes(demo.begin(), demo.end());
    varlo::testing::write_file(home / ".varlo/demos/duel at dusk.vdemo", bytes);
    varlo::testing::write_file(home / ".varlo/demos/practice run.vdemo", bytes);
    varlo::testing::write_file(home / ".varlo/serverdemos/server final.vdemo", bytes);
    ClientProcess client(
        home.path(), {"--menu", "0", "0", "1280", "720", "+replays", "+wait", "30", "+capture", "replays"},
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    const std::optional<std::string> saved = client.line_starting("capture saved:", 120s);
    ASSERT_TRUE(saved.has_value()) << client.rest_of_output(1s);
    client.send_signal(SIGTERM);
    const std::optional<ProcessEnd> end = client.wait(60s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_status, 0);

    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load((home / ".varlo/captures/replays.png").c_str(), &width, &height, &channels, 4), &stbi_image_free);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 720);
    // The window, 760 x 480 in the middle: nothing drawn left of it.
    EXPECT_EQ(bright_count(pixels.get(), width, 0, 0, 250, height, 60), 0);
    // Its header line, then the column headers and one text row per demo.
    EXPECT_GT(bright_count(pixels.get(), width, 265, 145, 680, 165, 150), 50);
    for (int row = 0; row < 3; ++row) {
        const int top = 189 + row * 23;
        EXPECT_GT(bright_count(pixels.get(), width, 270, top, 900, top + 16, 150), 40) << "row " << row;
    }
    // No fourth row.
    EXPECT_EQ(bright_count(pixels.get(), width, 270, 260, 900, 580, 150), 0);
}

}  // namespace
}  // namespace varlo::test
