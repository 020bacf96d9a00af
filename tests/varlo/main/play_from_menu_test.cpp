// A whole client started at the menu: the real game menu shows the play
// screen, and a player who clicks "> play    " gets the duel mode set and
// the map command with the chosen map in that frame's game commands.

#include <cmath>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "ui/widget_recorder.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/player.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/client_main.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

struct MenuClient {
    MenuClient() : app(harness.started({"--menu"})) {
        handlers["map"] = [this](ClientApp&, const GameCommand& command) { maps.push_back(command); };
    }
    void frame(WindowState input = {}) {
        harness.display.input.push_back(std::move(input));
        Result<FrameEnd> end = run_frame(*app, handlers);
        ASSERT_TRUE(end.has_value()) << end.error();
        harness.clock.advance(16ms);
    }
    // The pointer on the middle of a widget of the last frame, in pixels.
    WindowState pointer_on(std::string_view label) {
        const ui::WidgetRecord* widget = ui::find_widget(*app->ui, label);
        EXPECT_NE(widget, nullptr) << label;
        WindowState input;
        if (widget == nullptr) return input;
        const float scale = app->ui_paint.pixels_per_point;
        const ImVec2 centre = widget->rect.GetCenter();
        input.cursor = std::pair{static_cast<std::int32_t>(centre.x * scale), static_cast<std::int32_t>(centre.y * scale)};
        return input;
    }

    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
    std::vector<GameCommand> maps;
};

TEST(PlayFromMenu, ClickingPlayStartsADuelOnTheChosenMap) {
    MenuClient client;
    for (int i = 0; i < 3; ++i) client.frame();
    ASSERT_TRUE(client.app->ui);
    EXPECT_NE(ui::find_widget(*client.app->ui, "play offline"), nullptr);
    EXPECT_NE(ui::find_widget(*client.app->ui, "varlo"), nullptr);
    const auto mode = find_cvar(client.app->console, "g_mode");
    ASSERT_TRUE(mode);
    set_cvar(client.app->console, *mode, "practice");

    WindowState press = client.pointer_on("> play    ");
    press.buttons = {{0, true}};
    WindowState release = press;
    release.buttons = {{0, false}};
    client.frame(press);
    EXPECT_TRUE(client.maps.empty());
    client.frame(release);
    EXPECT_EQ(client.maps, (std::vector<GameCommand>{{"map", {"square"}}}));
    EXPECT_EQ(client.app->console[*mode].value, "lgduel");
}

// The replays tab opens the replay viewer inside the menu; a game started
// from there closes it with the menu, so the game has the keys at once.
TEST(PlayFromMenu, AGameStartedFromTheReplaysTabTakesTheInput) {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started({"--menu"});
    const GameCommandHandlers handlers = client_game_command_handlers();
    const auto frame = [&](WindowState input = {}) {
        harness.display.input.push_back(std::move(input));
        ASSERT_TRUE(run_frame(*app, handlers).has_value());
        harness.clock.advance(16ms);
    };
    frame();
    app->commands.push_back(GameCommand{"menu", {"replays"}});
    frame();
    frame();
    ASSERT_TRUE(app->replay_viewer.open) << "the tab shows the viewer";
    app->commands.push_back(GameCommand{"map", {"square"}});
    frame();
    frame();
    ASSERT_TRUE(app->local_game_running);
    EXPECT_FALSE(app->replay_viewer.open);
    EXPECT_FALSE(app->replay_viewer.show_list);
    const Vec3 start = player(*app->game, 0)->move.origin;
    WindowState forward;
    forward.keys = {KeyEvent{0x57, true}};
    frame(std::move(forward));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_TRUE(app->input_active);
    EXPECT_TRUE(app->held.forward);
    const Vec3 moved = player(*app->game, 0)->move.origin;
    EXPECT_GT(std::hypot(moved.x - start.x, moved.y - start.y), 10.0f) << "held forward for half a second";
}

}  // namespace
}  // namespace varlo
