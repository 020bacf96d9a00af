// The game menu drawn by the real renderer on SDL's offscreen driver: once
// settled (its reveal over), then with the pointer on a tab so that the
// beam runs from the prompt to it. Both pictures are written to the build
// folder's test-output/ (game_menu.png, game_menu_beam.png) for the
// developer to look at; checked here: the settled texts are drawn, no beam
// without a target, and with one a bright strand crosses the empty middle
// of the screen between the prompt and the tab.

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
#include "ui/menu_prompt.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/menu/menu_frame.hpp"

namespace varlo {
namespace {

constexpr std::uint32_t width = 1280;
constexpr std::uint32_t height = 720;

std::array<int, 3> pixel(const CapturedFrame& frame, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 4;
    return {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2]};
}

bool bright(const std::array<int, 3>& p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }

void write_png(const char* name, const CapturedFrame& frame) {
    ASSERT_NE(stbi_write_png(varlo::testing::test_output_file(name).c_str(), static_cast<int>(frame.width),
                             static_cast<int>(frame.height), 4, frame.rgba.data(), static_cast<int>(frame.width) * 4),
              0);
}

struct GameMenu {
    Result<Window> window = create_window(width, height);
    Result<Renderer> renderer = Renderer::create(*window, width, height);
    testing::TempFolder home;
    Console console{home.path()};
    std::string input;
    MenuScreen screen = create_menu_screen(Instant{}, "https://backend.test");
    ServerBrowser browser;
    ReplayViewer viewer;
    std::vector<GameCommand> game_commands;
    bool escape_open = false;
    EscapeMenu escape = create_escape_menu(Instant{});
    std::vector<std::string> escape_lines;
    std::optional<PendingConfig> pending;
    std::array<std::uint8_t, 2> target{};
    std::unique_ptr<BrowserLibraryLeaderboard> services = client_browser_library_leaderboard();
    std::unique_ptr<MenuScreens> screens = client_menu_screens();
    ui::UiContext context = ui::UiContext::create();
    Instant now{};

    CapturedFrame frame(std::vector<ui::InputEvent> events) {
        now += std::chrono::milliseconds(50);
        MenuFrame menu{false,        console,       input,       std::nullopt, &screen,      false,  browser,
                       viewer,       {},            nullptr,     std::nullopt, game_commands, escape_open,
                       false,        escape,        escape_lines, nullptr,     pending,      nullptr,
                       {},           target,        nullptr};
        MenuParts parts{*services, *screens};
        renderer->begin_frame({0.05f, 0.05f, 0.08f, 1.0f});
        context.begin_frame(events, width, height, 1.0f, 0.05f);
        run_menu_frame(context, menu, parts, now);
        ui::UiFrameOutput output = context.end_frame();
        EXPECT_TRUE(paint_ui(*renderer, output.primitives, output.textures, output.pixels_per_point));
        Result<CapturedFrame> pixels = capture_frame(*renderer);
        EXPECT_TRUE(pixels) << pixels.error();
        EXPECT_TRUE(renderer->end_frame());
        return pixels ? std::move(*pixels) : CapturedFrame{};
    }
};

TEST(GameMenuScreenshot, SettledMenuThenTheBeamOnATab) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GameMenu menu;
    ASSERT_TRUE(menu.window) << menu.window.error();
    ASSERT_TRUE(menu.renderer) << menu.renderer.error();
    ui::install_fonts(menu.context, std::nullopt);
    console_print_str(menu.console, "not signed in. type login to sign in through steam in your browser");
    menu.screen.account_status = AccountStatus{AccountStatus::State::not_signed_in, "", true};

    // Settled: the reveal of 0.6 s is over long before 30 frames of 50 ms.
    CapturedFrame settled;
    for (int i = 0; i < 30; ++i) settled = menu.frame({});
    write_png("game_menu.png", settled);
    ASSERT_EQ(settled.width, width);
    const ui::WidgetRecord* tab = ui::find_widget(menu.context, "console");
    const ui::WidgetRecord* heading = ui::find_widget(menu.context, "play offline");
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(heading, nullptr);
    int heading_pixels = 0;
    for (auto y = static_cast<std::uint32_t>(heading->rect.Min.y); y < static_cast<std::uint32_t>(heading->rect.Max.y); ++y) {
        for (auto x = static_cast<std::uint32_t>(heading->rect.Min.x); x < static_cast<std::uint32_t>(heading->rect.Max.x); ++x) {
            heading_pixels += bright(pixel(settled, x, y));
        }
    }
    EXPECT_GT(heading_pixels, 20);

    // The middle row between the prompt label's end and the tab's left edge.
    const ui::BeamAnchor anchor = menu.context.data<ui::BeamAnchor>(ui::beam_anchor_id());
    const float end_x = tab->rect.Min.x;
    const float end_y = (tab->rect.Min.y + tab->rect.Max.y) * 0.5f;
    const auto mid_y = static_cast<std::uint32_t>((anchor.y + end_y) * 0.5f);
    const float mid_x = (anchor.x + end_x) * 0.5f;
    const auto strand_pixels = [&](const CapturedFrame& frame) {
        int count = 0;
        for (float x = mid_x - 12.0f; x <= mid_x + 12.0f; x += 1.0f) count += bright(pixel(frame, static_cast<std::uint32_t>(x), mid_y));
        return count;
    };
    EXPECT_EQ(strand_pixels(settled), 0);

    const ImVec2 on_tab = tab->rect.GetCenter();
    menu.frame({ui::PointerMoved{on_tab.x, on_tab.y}});
    const CapturedFrame beam = menu.frame({});
    write_png("game_menu_beam.png", beam);
    EXPECT_GT(strand_pixels(beam), 0);
}

}  // namespace
}  // namespace varlo
