// The client at the menu with the console open (the menu's frames first,
// then the console's), drawn by the real renderer on SDL's offscreen driver
// and written to menu_with_console.png in the build folder's test-output/ for the developer
// to look at; the pixels checked here are the console window's dark fill,
// its grey border and its text, and the menu's prompt no longer drawn.

#include <gtest/gtest.h>

#include <cstdlib>

#include <stb/stb_image_write.h>

#include "common/output.hpp"
#include "platform/sdl/window.hpp"
#include "render/renderer.hpp"
#include "render/textures.hpp"
#include "render/ui_pass.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_output.hpp"
#include "ui/fonts.hpp"
#include "varlo/menu/menu_frame.hpp"

namespace varlo {
namespace {

constexpr std::uint32_t width = 1280;
constexpr std::uint32_t height = 720;

std::array<int, 3> pixel(const CapturedFrame& frame, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 4;
    return {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2]};
}

TEST(MenuScreenshot, MenuWithTheConsoleOpen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Result<Window> window = create_window(width, height);
    ASSERT_TRUE(window) << window.error();
    Result<Renderer> renderer = Renderer::create(*window, width, height);
    ASSERT_TRUE(renderer) << renderer.error();

    testing::TempFolder home;
    Console console(home.path());
    for (int i = 1; i <= 40; ++i) console_print_str(console, "console line " + std::to_string(i));
    console_print_str(console, "] map square");
    std::string input = "connect 127.0.0.1:27960";
    MenuScreen screen = create_menu_screen(Instant{}, "https://backend.test");
    ServerBrowser browser;
    ReplayViewer viewer;
    std::vector<GameCommand> game_commands;
    bool escape_open = false;
    EscapeMenu escape = create_escape_menu(Instant{});
    std::vector<std::string> escape_lines;
    std::optional<PendingConfig> pending;
    std::array<std::uint8_t, 2> target{};
    auto services = client_browser_library_leaderboard();
    auto screens = client_menu_screens();
    MenuParts parts{*services, *screens};
    ui::UiContext context = ui::UiContext::create();
    ui::install_fonts(context, std::nullopt);

    std::optional<CapturedFrame> captured;
    Instant now{};
    for (int frame = 0; frame < 40; ++frame) {
        // The menu settles first (its reveal runs out), then the console opens.
        now += std::chrono::milliseconds(50);
        MenuFrame menu{frame >= 30,   console,      input,       std::nullopt, &screen,
                       false,         browser,      viewer,      {},           nullptr,
                       std::nullopt,  game_commands, escape_open, false,       escape,
                       escape_lines,  nullptr,      pending,     nullptr,      {},
                       target,        nullptr};
        // Once the console opens the frame shows the console window alone.
        renderer->begin_frame({0.05f, 0.05f, 0.08f, 1.0f});
        context.begin_frame({}, width, height, 1.0f, 0.05f);
        run_menu_frame(context, menu, parts, now);
        ui::UiFrameOutput output = context.end_frame();
        ASSERT_TRUE(paint_ui(*renderer, output.primitives, output.textures, output.pixels_per_point));
        Result<CapturedFrame> frame_pixels = capture_frame(*renderer);
        ASSERT_TRUE(frame_pixels) << frame_pixels.error();
        captured = std::move(*frame_pixels);
        ASSERT_TRUE(renderer->end_frame());
    }
    ASSERT_TRUE(captured);
    ASSERT_EQ(captured->width, width);
    ASSERT_NE(stbi_write_png(varlo::testing::test_output_file("menu_with_console.png").c_str(), static_cast<int>(width),
                             static_cast<int>(height), 4, captured->rgba.data(), static_cast<int>(width) * 4),
              0);
    // Inside the console window (right half, top half), away from text: the
    // black fill at alpha 225 over the menu leaves it nearly black.
    const auto fill = pixel(*captured, 1200, 200);
    for (int channel : fill) EXPECT_LE(channel, 20);
    // Its left border is grey 90 (within the rasterizer's tolerance).
    bool border_seen = false;
    for (std::uint32_t x = 636; x <= 644; ++x) {
        const auto p = pixel(*captured, x, 200);
        border_seen = border_seen || (std::abs(p[0] - 90) <= 12 && std::abs(p[1] - 90) <= 12 && std::abs(p[2] - 90) <= 12);
    }
    EXPECT_TRUE(border_seen);
    // Some console text is drawn in light grey inside the window.
    int bright = 0;
    for (std::uint32_t y = 20; y < 340; ++y) {
        for (std::uint32_t x = 650; x < 1270; ++x) {
            const auto p = pixel(*captured, x, y);
            if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++bright;
        }
    }
    EXPECT_GT(bright, 500);
    // The menu's prompt row along the bottom is gone: only the clear colour.
    const auto prompt = pixel(*captured, 20, 700);
    EXPECT_LE(std::abs(prompt[0] - 13), 3);
    EXPECT_LE(std::abs(prompt[2] - 20), 3);
}

}  // namespace
}  // namespace varlo
