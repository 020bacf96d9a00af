// The replay viewer's controls over a playing demo, drawn by the real
// renderer on SDL's offscreen driver and written to replay_viewer.png in the build folder's test-output/ beside
// the suite for the developer to look at; the pixels checked are the
// window's place, 820 wide and ending 80 above the bottom of the screen.

#include <gtest/gtest.h>

#include <cstdlib>

#include <stb/stb_image_write.h>

#include "platform/sdl/window.hpp"
#include "render/renderer.hpp"
#include "render/textures.hpp"
#include "render/ui_pass.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_output.hpp"
#include "ui/fonts.hpp"
#include "varlo/menu/replay_viewer.hpp"

namespace varlo {
namespace {

constexpr std::uint32_t width = 1280;
constexpr std::uint32_t height = 720;
constexpr std::array<float, 4> clear{0.05f, 0.05f, 0.08f, 1.0f};

bool clear_colour(const CapturedFrame& frame, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 4;
    return std::abs(frame.rgba[at] - 13) <= 3 && std::abs(frame.rgba[at + 1] - 13) <= 3 &&
           std::abs(frame.rgba[at + 2] - 20) <= 3;
}

TEST(ReplayViewerScreenshot, TheControlsOverAPlayingDemo) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Result<Window> window = create_window(width, height);
    ASSERT_TRUE(window) << window.error();
    Result<Renderer> renderer = Renderer::create(*window, width, height);
    ASSERT_TRUE(renderer) << renderer.error();
    testing::TempFolder home;
    testing::ScopedEnv env;
    env.set("HOME", home.path().string());

    ReplayViewer viewer;
    viewer.open = true;
    const PlayingDemo demo{.name = "duel at dusk",
                           .current_seconds = 65.0f,
                           .length_seconds = 184.0f,
                           .speed = 2.0f,
                           .paused = false,
                           .server_demo = false,
                           .demo_hud = true,
                           .view_mode = 1,
                           .players = {{0, "alice"}, {3, "bob"}},
                           .followed = 3};
    ui::UiContext context = ui::UiContext::create();
    ui::install_fonts(context, std::nullopt);
    std::optional<CapturedFrame> captured;
    for (int frame = 0; frame < 4; ++frame) {
        renderer->begin_frame(clear);
        context.begin_frame({}, width, height, 1.0f, 0.05f);
        EXPECT_TRUE(replay_viewer_window(context, viewer, &demo).empty());
        ui::UiFrameOutput output = context.end_frame();
        ASSERT_TRUE(paint_ui(*renderer, output.primitives, output.textures, output.pixels_per_point));
        Result<CapturedFrame> pixels = capture_frame(*renderer);
        ASSERT_TRUE(pixels) << pixels.error();
        captured = std::move(*pixels);
        ASSERT_TRUE(renderer->end_frame());
    }
    ASSERT_TRUE(captured);
    ASSERT_NE(stbi_write_png(varlo::testing::test_output_file("replay_viewer.png").c_str(), static_cast<int>(width),
                             static_cast<int>(height), 4, captured->rgba.data(), static_cast<int>(width) * 4),
              0);
    // Centred, 820 wide: drawn just inside both sides, clear just outside.
    const std::uint32_t row = height - 84;
    EXPECT_FALSE(clear_colour(*captured, width / 2 - 405, row));
    EXPECT_FALSE(clear_colour(*captured, width / 2 + 405, row));
    EXPECT_TRUE(clear_colour(*captured, width / 2 - 415, row));
    EXPECT_TRUE(clear_colour(*captured, width / 2 + 415, row));
    // Its bottom edge lies 80 above the screen's.
    EXPECT_FALSE(clear_colour(*captured, width / 2, height - 83));
    EXPECT_TRUE(clear_colour(*captured, width / 2, height - 76));
    EXPECT_TRUE(clear_colour(*captured, width / 2, 100));
}

}  // namespace
}  // namespace varlo
