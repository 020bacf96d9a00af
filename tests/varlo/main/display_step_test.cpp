// The window's look at the head of each frame: the cvars' reading, the
// decision between the applied and the wanted look, and what is applied,
// on a whole client whose fake window and renderer note every shape,
// display-mode and fullscreen call.

#include "varlo/view/display_step.hpp"

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"
#include "varlo/main/shutdown.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;
using Lines = std::vector<std::string>;

// Checks how the window's look is read from cvar texts and then how a running client applies it.
// The first tests call the plain reading functions; the others run whole frames and compare the
// exact list of window calls each frame made. A frame whose wanted look equals the applied one
// makes no calls, so an empty list is as much a result as a full one. The look is decided at the
// head of a frame, so focus reported during a frame takes effect in the next.
TEST(WindowModeOf, OnlyTheExactWordsChooseFullscreenOrAWindow) {
    struct Case {
        std::string_view text;
        WindowMode::Kind kind;
    };
    for (const Case& c : {Case{"fullscreen", WindowMode::Kind::fullscreen}, Case{"windowed", WindowMode::Kind::windowed},
                          Case{"Fullscreen", WindowMode::Kind::borderless},
                          Case{" fullscreen", WindowMode::Kind::borderless},
                          Case{"borderless", WindowMode::Kind::borderless}, Case{"", WindowMode::Kind::borderless}}) {
        EXPECT_EQ(window_mode_of(c.text, "1280x960").kind, c.kind) << '"' << c.text << '"';
    }
    EXPECT_EQ(window_mode_of("fullscreen", "1280x960").resolution, (DisplaySize{1280, 960}));
    // Only fullscreen carries a resolution; a window ignores the text even when it is readable.
    EXPECT_EQ(window_mode_of("windowed", "1280x960").resolution, std::nullopt);
}

TEST(ResolutionOf, ASizeReadsOnlyWithinItsLimits) {
    struct Case {
        std::string_view text;
        DisplayRequest expected;
    };
    // Outer spaces, spaces around the x, a capital X and a plus sign are accepted. Sizes start at
    // 320 wide and 200 high, so 319 and 199 fail, and 16384 is the widest that passes. A missing
    // width, a third number or a number too large to read gives no size at all, never a partial
    // one.
    for (const Case& c : {Case{" 1280X960 ", DisplaySize{1280, 960}}, Case{"1280x960x2", std::nullopt},
                          Case{"319x960", std::nullopt}, Case{"1280x199", std::nullopt},
                          Case{"16384x16384", DisplaySize{16384, 16384}}, Case{"+800x+600", DisplaySize{800, 600}},
                          Case{"320 x 200", DisplaySize{320, 200}}, Case{"16385x600", std::nullopt},
                          Case{"desktop", std::nullopt}, Case{"x600", std::nullopt}, Case{"+x600", std::nullopt},
                          Case{"99999999999x600", std::nullopt}, Case{"-800x600", std::nullopt}}) {
        EXPECT_EQ(resolution_of(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(MenuSize, TheDpiScalesTheMenuWindow) {
    EXPECT_EQ(menu_size(1.0f), (std::pair<std::uint32_t, std::uint32_t>{900, 540}));
    EXPECT_EQ(menu_size(1.5f), (std::pair<std::uint32_t, std::uint32_t>{1350, 810}));
    // A negative scale must end at 0, as the sizes are unsigned and -900 has no place in them.
    EXPECT_EQ(menu_size(-1.0f), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

// Fixture running real frames against the harness's fake display, which notes window calls as
// text. The handler table stays empty, since these tests change cvars and flags directly.
class DisplayFrames : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& arguments) {
        app = harness.started(arguments);
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_NE(app, nullptr);
    }
    // One frame; the display calls it made.
    Lines frame(std::optional<bool> focus = std::nullopt) {
        // Queues one input for the frame, with a focus report only if asked for, and clears the
        // call list so the result belongs to this frame alone. The frame must end normally.
        WindowState input;
        input.focus = focus;
        harness.display.input.push_back(input);
        harness.display.window_calls.clear();
        EXPECT_EQ(run_frame(*app, handlers), FrameEnd::next_frame);
        return harness.display.window_calls;
    }
    void set(std::string_view cvar, std::string_view value) { set_cvar(app->console, *find_cvar(app->console, cvar), value); }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
};

TEST_F(DisplayFrames, WithoutTheLauncherTheWindowIsOnlyResizedKeepingItsCentre) {
    start({});
    harness.display.dpi_scale = 1.5f;
    // The 1.5 scale is already set but applies to the menu only: the game keeps 1280x720, while
    // the menu below gets 900 * 1.5 by 540 * 1.5.
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "client 1280x720"})) << "a game first";
    app->local_game_running = false;
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "client 1350x810"}));
    set("r_windowmode", "fullscreen");
    app->local_game_running = true;
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "client 1280x720"})) << "never exclusive without --menu";
    // The cvar still says fullscreen, but the look is settled, so nothing is called again.
    EXPECT_EQ(frame(), Lines{});
}

TEST_F(DisplayFrames, TheLaunchersRectangleComesBackWhenTheMenuDoes) {
    start({"--menu", "10", "20", "1280", "1024"});
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "windowed 10 20 1280 1024"}));
    EXPECT_EQ(frame(), Lines{});
    app->local_game_running = true;
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "borderless"}));
    app->local_game_running = false;
    // The rectangle from the arguments is kept through the borderless game and used again as it
    // was given.
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "windowed 10 20 1280 1024"}));
}

TEST_F(DisplayFrames, WithoutARectangleTheMenuIsCentredAndAMovedWindowIsKept) {
    start({"--menu"});
    harness.display.dpi_scale = 1.5f;
    // 1350 x 810 and its 1-pixel frame, centred in 1920 x 1080.
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "windowed 284 134 1352 812"}));
    // Stands for the player moving the menu window. This place, not the centred one, must come
    // back after the game.
    harness.display.rect = {5, 6, 1352, 812};
    set("r_windowmode", "windowed");
    app->local_game_running = true;
    // The game window is centred by itself: (1920 - 1282) / 2 = 319 and (1080 - 722) / 2 = 179.
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "windowed 319 179 1282 722"}));
    app->local_game_running = false;
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "windowed 5 6 1352 812"}));
}

TEST_F(DisplayFrames, AChangedResolutionIsAppliedAgainAndUnreadableTextsCountAsTheDesktop) {
    start({"--menu", "0", "0", "1280", "1024"});
    frame();
    set("r_windowmode", "fullscreen");
    set("r_resolution", "1280x960");
    app->local_game_running = true;
    // The display mode is changed before fullscreen is taken, with the window made borderless on
    // both sides of the change.
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "borderless", "mode 1280x960", "borderless", "fullscreen on"}));
    EXPECT_EQ(frame(), Lines{}) << "kept while focused";
    set("r_resolution", "1280x1024");
    // The old mode is fully undone first: fullscreen left, desktop mode back, window borderless.
    // Only then does the new size go through the same steps as a first entry.
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "desktop mode", "borderless", "borderless", "mode 1280x1024",
                              "borderless", "fullscreen on"}));
    const Lines lines = console_lines(*app);
    EXPECT_EQ(std::ranges::count(lines, "exclusive fullscreen at 1280x960"), 1);
    EXPECT_EQ(std::ranges::count(lines, "exclusive fullscreen at 1280x1024"), 1);

    set("r_resolution", "desktop");
    // Takes the change to the desktop size here, so the next frame compares only "desktop" with
    // "abc". Neither reads as a size, so they are equal and nothing is applied.
    frame();
    set("r_resolution", "abc");
    EXPECT_EQ(frame(), Lines{}) << "both are the desktop's";
}

TEST_F(DisplayFrames, FocusLostLeavesExclusiveFullscreenAndFocusBackTakesItAgainWithoutASecondLine) {
    start({"--menu", "0", "0", "1280", "1024"});
    frame();
    set("r_windowmode", "fullscreen");
    app->local_game_running = true;
    // No resolution is set, so there is no mode call between the two borderless ones.
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "borderless", "borderless", "fullscreen on"}));
    EXPECT_TRUE(app->display.state.exclusive_active);
    // The focus report arrives with the frame's messages: the next frame's
    // head acts on it.
    EXPECT_EQ(frame(false), Lines{});
    EXPECT_EQ(frame(), Lines{"fullscreen off"});
    EXPECT_FALSE(app->display.state.exclusive_active);
    EXPECT_EQ(frame(), Lines{}) << "nothing while the focus is away";
    EXPECT_EQ(frame(true), Lines{});
    // Coming back skips the opening "fullscreen off" and first "borderless", because the wanted
    // look never changed, only whether exclusive fullscreen is held.
    EXPECT_EQ(frame(), (Lines{"borderless", "fullscreen on"}));
    EXPECT_EQ(std::ranges::count(console_lines(*app), "exclusive fullscreen"), 1);
}

TEST_F(DisplayFrames, NotAvailableIsTriedAgainEvery250MillisecondsAndARefusalWaitsForAnotherMode) {
    start({"--menu", "0", "0", "1280", "1024"});
    frame();
    set("r_windowmode", "fullscreen");
    app->local_game_running = true;
    // The first two attempts are answered with no; once these are used up, the fake lets
    // fullscreen succeed.
    harness.display.fullscreen_answers = {false, false};
    EXPECT_EQ(frame(), (Lines{"fullscreen off", "borderless", "borderless", "fullscreen on", "fullscreen off"}));
    harness.clock.advance(100ms);
    EXPECT_EQ(frame(), Lines{}) << "before the retry instant";
    // 100 + 200 = 300 ms since the first attempt, past the 250 ms wait. The failed retry starts a
    // new wait, which the next 300 ms pass again.
    harness.clock.advance(200ms);
    EXPECT_EQ(frame(), (Lines{"borderless", "fullscreen on", "fullscreen off"}));
    harness.clock.advance(300ms);
    EXPECT_EQ(frame(), (Lines{"borderless", "fullscreen on"}));
    // The line is printed on success only, so the two failed attempts leave no trace in the
    // console.
    EXPECT_EQ(std::ranges::count(console_lines(*app), "exclusive fullscreen"), 1);

    set("r_resolution", "1024x768");
    // An error is a refusal, unlike the plain no above: it is reported with its reason and not
    // tried again, even after a second.
    harness.display.failures["fullscreen"] = "no swap chain";
    frame();
    EXPECT_EQ(console_lines(*app).back(), "exclusive fullscreen refused (no swap chain); borderless instead");
    harness.clock.advance(1s);
    EXPECT_EQ(frame(), Lines{}) << "no retry after a refusal";
    harness.display.failures.clear();
    set("r_resolution", "800x600");
    // A different resolution is a new wanted look and ends the refusal, so fullscreen is tried
    // once more.
    EXPECT_EQ(frame().back(), "fullscreen on");
}

TEST_F(DisplayFrames, TheExitLeavesExclusiveFullscreenAndGivesTheDesktopModeBack) {
    start({"--menu", "0", "0", "1280", "1024"});
    frame();
    set("r_windowmode", "fullscreen");
    set("r_resolution", "1024x768");
    app->local_game_running = true;
    frame();
    ASSERT_TRUE(app->display.state.display_mode_changed);
    harness.display.window_calls.clear();
    shut_down(*app);
    // Fullscreen goes first, then the desktop mode comes back, then the window is fitted to it.
    EXPECT_EQ(harness.display.window_calls, (Lines{"fullscreen off", "desktop mode", "borderless"}));
    EXPECT_FALSE(app->display.state.display_mode_changed);
}

TEST_F(DisplayFrames, ARendererFailureExitLeavesExclusiveFullscreenToo) {
    start({"--menu", "0", "0", "1280", "1024"});
    frame();
    set("r_windowmode", "fullscreen");
    app->local_game_running = true;
    frame();
    ASSERT_TRUE(app->display.state.exclusive_active);
    harness.display.window_calls.clear();
    release_client(*app);
    // No resolution was set, so no display mode has to be restored and leaving fullscreen is the
    // only call.
    EXPECT_EQ(harness.display.window_calls, Lines{"fullscreen off"});
}

}  // namespace
}  // namespace varlo
