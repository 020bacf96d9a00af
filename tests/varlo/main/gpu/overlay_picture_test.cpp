// The in-game overlays with every item over a real offline game: the client
// itself, started in-process on SDL's offscreen window and the real
// renderer, runs practice on pul1duel-oa until the map is drawn; one more
// frame is then drawn by the client's own steps with an overlay view that
// holds everything (8 score rows with spectators and the player menu open,
// chat, kill feed, banner, broadcast, vote, strafe ring, keys, damage
// numbers). The picture is written to the client's captures folder and kept
// beside the suite as overlays.png for the developer to look at; checked
// here: the world shows around the overlays, and the kill feed's blue
// words, the scoreboard's dark box and the health number are where they go.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/captured_picture.hpp"
#include "tests/support/full_overlay_view.hpp"
#include "tests/support/test_data.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/view/camera_view.hpp"
#include "varlo/main/capture_step.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/client_main.hpp"
#include "varlo/main/frame_loop.hpp"
#include "varlo/online/input_commands.hpp"
#include "varlo/view/local_view.hpp"
#include "varlo/interpolation/other_players.hpp"
#include "varlo/view/player_models_step.hpp"
#include "varlo/view/scene_building.hpp"
#include "varlo/menu/menu_frame.hpp"

namespace varlo::testing {
namespace {

using namespace std::chrono_literals;

bool near(std::array<int, 3> p, std::array<int, 3> want, int tolerance) {
    return std::abs(p[0] - want[0]) <= tolerance && std::abs(p[1] - want[1]) <= tolerance &&
           std::abs(p[2] - want[2]) <= tolerance;
}

const GameCommandHandlers handlers = client_game_command_handlers();

// One frame drawn by the client's own steps, with `view` as the frame's
// overlays and the player menu open on `menu_client`; captured as
// "overlays" when asked.
void draw_frame_with_overlays(ClientApp& app, const OverlayView& view, std::uint8_t menu_client, bool capture) {
    local_view_step(app, frame_command(app, 0));
    other_players_step(app);
    player_models_step(app);
    camera_view_step(app);
    ASSERT_TRUE(scene_building_step(app));
    const auto [width, height] = app.renderer->size();
    app.ui->begin_frame({}, width, height, 1.0f, 0.016f);
    std::vector<GameCommand> commands;
    std::vector<std::string> escape_lines;
    bool escape_open = false;
    app.player_menu_target = {1, menu_client};
    MenuFrame frame{.show_console_window = false,
                    .console = app.console,
                    .console_input = app.console_keys.input,
                    .loading_seconds = std::nullopt,
                    .menu_screen = nullptr,
                    .menu_drawn = false,
                    .server_browser = app.browser,
                    .replay_viewer = app.replay_viewer,
                    .binds_data = BindsData{&app.binds, std::nullopt},
                    .game_files = &app.game_files,
                    .join_request = std::nullopt,
                    .game_commands = commands,
                    .escape_open = escape_open,
                    .escape_drawn = false,
                    .escape_menu_state = *app.escape_menu,
                    .escape_lines = escape_lines,
                    .playing_demo = nullptr,
                    .pending_config = app.pending_config,
                    .overlay = &view,
                    .overlay_commands = {},
                    .player_menu_target = app.player_menu_target,
                    .player_menu_state = &app.player_menu_state};
    MenuParts parts{*app.browser_library_leaderboard, *app.menu_screens};
    app.menu_frame(*app.ui, frame, parts, app.frame_start);
    ui::UiFrameOutput output = app.ui->end_frame();
    ASSERT_TRUE(app.renderer->paint_ui(output.primitives, output.textures, output.pixels_per_point));
    if (capture) {
        app.capture_request = "overlays";
        capture_step(app);
    }
    ASSERT_TRUE(app.renderer->end_frame());
}

TEST(OverlayPicture, EveryItemOverAPracticeGameOnARealMap) {
    std::vector<std::filesystem::path> pk3s;
    for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
        const std::optional<std::filesystem::path> pk3 = game_pk3(name);
        if (!pk3) GTEST_SKIP() << missing_game_data(name);
        pk3s.push_back(*pk3);
    }
    ClientHarness harness;
    harness.write_data_file("qlpath.txt", make_classic_folder(harness.home / "classic", pk3s).string());
    ClientSystem system = harness.system();
    const ClientSystem real = system_client(harness.clock);
    system.create_window = real.create_window;
    system.create_renderer = real.create_renderer;
    const std::vector<std::string> arguments{"+set", "g_mode", "practice", "+map", "pul1duel-oa"};
    Result<std::unique_ptr<ClientApp>> started = start_client(system, arguments);
    ASSERT_TRUE(started) << started.error();
    ClientApp& app = **started;

    for (int frame = 0; frame < 400 && app.game->world.name != "pul1duel-oa"; ++frame) {
        harness.clock.advance(16ms);
        ASSERT_EQ(run_frame(app, handlers).value(), FrameEnd::next_frame);
    }
    ASSERT_EQ(app.game->world.name, "pul1duel-oa") << "the map never loaded";
    for (int frame = 0; frame < 3; ++frame) {  // the map's textures and the fonts settle in
        harness.clock.advance(16ms);
        ASSERT_EQ(run_frame(app, handlers).value(), FrameEnd::next_frame);
    }

    OverlayView view = full_overlay_view();
    view.marker_label = OverlayLabel{"player 3\n87 hp", {640.0f, 300.0f}, std::nullopt, 1.0f};
    // The player menu sizes itself to its contents: it shows from its second
    // frame on, and from its third it has moved to stay on the screen.
    for (const bool capture : {false, false, true}) {
        harness.clock.advance(16ms);
        draw_frame_with_overlays(app, view, 3, capture);
    }

    const std::filesystem::path png = harness.data_folder() / "captures/overlays.png";
    ASSERT_TRUE(std::filesystem::exists(png));
    std::filesystem::copy_file(png, "overlays.png", std::filesystem::copy_options::overwrite_existing);
    const test::Picture picture = test::read_picture(png);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 720);

    // The kill feed's words between the names, at the top left.
    EXPECT_GT(picture.count_where(16, 16, 260, 84, [](std::array<int, 3> p) { return near(p, {110, 150, 255}, 40); }), 40);
    // The scoreboard's box darkens the middle (its rows are light text on it).
    const int dark = picture.count_where(300, 140, 980, 400, [](std::array<int, 3> p) { return p[0] + p[1] + p[2] < 90; });
    EXPECT_GT(dark, (980 - 300) * (400 - 140) / 2);
    // The health number in white at the bottom left.
    EXPECT_GT(picture.count_where(20, 640, 110, 700, [](std::array<int, 3> p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; }), 60);
    // The player menu's dark area at the right edge, level with row 3.
    const int menu = picture.count_where(1190, 270, 1277, 330, [](std::array<int, 3> p) { return p[0] + p[1] + p[2] < 60; });
    EXPECT_GT(menu, 87 * 60 / 2);
    // The world shows where no overlay is: the bottom middle is neither
    // black nor the menu's grey only.
    const int lit = picture.count_where(420, 560, 860, 640, [](std::array<int, 3> p) { return p[0] + p[1] + p[2] > 60; });
    EXPECT_GT(lit, (860 - 420) * (640 - 560) / 2);
}

}  // namespace
}  // namespace varlo::testing
