// Whole frames on the harness: the fake clock decides every instant, the
// fake window hands over scripted input, the fake renderer notes its calls.

#include "varlo/main/frame_loop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "game/game_texts.hpp"
#include "platform/file_io.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/player.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/online/connection_commands.hpp"
#include "varlo/ui_step/menu_step.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/shutdown.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;

// Enough for frames that queue no console commands; tests that need a command pass their own
// handlers.
const GameCommandHandlers no_handlers;

// Runs one frame and reports a failed one with its error text. The failure also comes back as
// shut_down, so a caller that asserts next_frame stops there too.
FrameEnd frame(ClientApp& app, const GameCommandHandlers& handlers = no_handlers) {
    Result<FrameEnd> end = run_frame(app, handlers);
    EXPECT_TRUE(end.has_value()) << end.error();
    return end.value_or(FrameEnd::shut_down);
}

void set(ClientApp& app, std::string_view name, std::string_view value) {
    // The cvar must already exist, because the result of the lookup is dereferenced without a
    // check.
    set_cvar(app.console, *find_cvar(app.console, name), value);
}

std::size_t count_of(const std::vector<std::string>& calls, std::string_view call) {
    // Counts whole strings only, so a call noted with arguments has to be given with them, as in
    // "resize 800x600".
    return static_cast<std::size_t>(std::ranges::count(calls, call));
}

// The game time of a 16 ms frame: slowed only in an offline practice game.
TEST(Frames, TheFrameStepFollowsTimescaleOnlyInOfflinePractice) {
    struct Case {
        const char* timescale;
        bool online;
        std::chrono::nanoseconds step;
    };
    // The scale is held between 0.1 and 1: 0.25 of 16 ms is 4 ms, 5 counts as 1, and 0.01 counts
    // as 0.1, which gives 1600 us. A value of nan means full speed, and online the setting has no
    // effect.
    for (const Case& c : {Case{"0.25", false, 4ms}, Case{"5", false, 16ms}, Case{"0.01", false, 1600us},
                          Case{"nan", false, 16ms}, Case{"0.25", true, 16ms}}) {
        ClientHarness harness;
        std::unique_ptr<ClientApp> app = harness.started();
        ASSERT_NE(app, nullptr);
        app->game->preset = practice_mode;
        set(*app, "timescale", c.timescale);
        // A demo playback is enough to make the client count as online, so no connection is
        // needed.
        if (c.online) app->server_view = new_server_view(testing::playback_named("a demo"), harness.clock.now());
        // The first frame gives the next one a time to measure from; the 16 ms are the distance
        // between the two.
        ASSERT_EQ(frame(*app), FrameEnd::next_frame);
        harness.clock.advance(16ms);
        ASSERT_EQ(frame(*app), FrameEnd::next_frame);
        // The real frame time is never scaled. Only the step handed to the game is.
        EXPECT_EQ(app->frame_dt, 16ms);
        EXPECT_EQ(app->frame_step, c.step) << c.timescale << (c.online ? " online" : "");
    }
}

// A word in a number setting means its usual value, never the console's 0:
// full speed (and no speed note on the run timer), 250 ticks a second in
// the game, the overlay and the capture.
TEST(Frames, AWordInANumberSettingMeansItsUsualValue) {
    // An empty text, a plain word and a decimal comma: none of them is a number as a whole, so
    // "0,5" must not be read as 0 either.
    for (const char* word : {"", "abc", "0,5"}) {
        ClientHarness harness;
        // The words come in on the command line, so they are in place before the first frame, and
        // the capture is written to captures/words.txt.
        std::unique_ptr<ClientApp> app = harness.started(
            {"+set", "timescale", word, "+set", "sv_tickrate", word, "+set", "cl_overlay", "1", "+capture", "words"});
        ASSERT_NE(app, nullptr);
        app->game->preset = practice_mode;
        ASSERT_EQ(frame(*app), FrameEnd::next_frame);
        // Taken after the first frame, so that only the 64 measured frames count. Each of them
        // lasts 16 ms, which is 4 ticks of 4 ms with nothing left over: 64 * 4 = 256.
        const std::uint64_t ticks_before = app->game->tick_count;
        for (int i = 0; i < 64; ++i) {
            harness.clock.advance(16ms);
            ASSERT_EQ(frame(*app), FrameEnd::next_frame);
            EXPECT_EQ(app->frame_step, 16ms) << '"' << word << '"';
        }
        EXPECT_EQ(app->game->tick_count - ticks_before, 256u) << '"' << word << "\" 1.024 s at 250 a second";
        // The text is optional and is dereferenced below, so the test has to stop here when there
        // is none.
        ASSERT_TRUE(app->hud.run_timer_text);
        EXPECT_EQ(app->hud.run_timer_text->find("speed"), std::string::npos) << *app->hud.run_timer_text;
        EXPECT_NE(app->hud.overlay_text.find("\ntick 250 hz ("), std::string::npos) << app->hud.overlay_text;
        const Result<std::string> capture = read_whole_file(harness.data_folder() / "captures/words.txt");
        ASSERT_TRUE(capture) << capture.error();
        EXPECT_NE(capture->find("\ntickrate: 250\n"), std::string::npos) << *capture;
    }
}

TEST(Frames, TheMenuSleepsTheRestOfSixtyFramesASecond) {
    struct Case {
        std::chrono::nanoseconds work;
        std::chrono::nanoseconds sleep;
    };
    // A frame may take 16.667 ms, so 5 ms of work leaves 11.667 ms. Work beyond that leaves 0 and
    // never a negative sleep, even when a single frame takes longer than a second.
    for (const Case& c : {Case{5ms, 11'667'000ns}, Case{20ms, 0ns}, Case{1500ms, 0ns}}) {
        ClientHarness harness;
        std::unique_ptr<ClientApp> app = harness.started({"--menu"});
        ASSERT_NE(app, nullptr);
        harness.display.frame_work = c.work;
        ASSERT_EQ(frame(*app), FrameEnd::next_frame);
        EXPECT_TRUE(app->game_menu_shown);
        // The menu asks for its sleep even when nothing is left, so a slow frame is noted as one
        // sleep of 0.
        ASSERT_EQ(harness.clock.sleeps.size(), 1u);
        EXPECT_EQ(harness.clock.sleeps[0], c.sleep) << c.work.count();
    }
}

// The frame's wait for the previous frame's GPU work is the GPU's time, so
// that the readout can say which side holds the frame back.
TEST(Frames, TheCpuTimeLeavesOutTheWaitForTheGpu) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    harness.display.frame_work = 40ms;
    harness.display.gpu_wait_ms = 30;
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    // 40 ms of work less 30 ms of waiting for the GPU.
    EXPECT_NEAR(app->cpu_ms, 10.0f, 1e-3f);
    // The work stays at 40 ms, so with no wait the whole of it counts as CPU time.
    harness.display.gpu_wait_ms = 0;
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    EXPECT_NEAR(app->cpu_ms, 40.0f, 1e-3f);
}

TEST(Frames, AGameFrameIsNotCapped) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    EXPECT_FALSE(app->game_menu_shown);
    // No sleep is asked for at all, not even one of 0 as in the menu.
    EXPECT_TRUE(harness.clock.sleeps.empty());
}

TEST(Frames, AFrameRunsItsStepsInOrderAndShowsTheWindowOnce) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started({"--menu"});
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    // The upload belongs to the first frame alone. Every frame then clears, paints the UI, runs
    // the post step and presents, in that order.
    EXPECT_EQ(harness.display.calls, (std::vector<std::string>{"upload", "begin 0 0 0 1", "paint", "post", "present",
                                                               "begin 0 0 0 1", "paint", "post", "present"}));
    // The window is shown once over both frames, so a later frame must not show it again.
    EXPECT_EQ(harness.display.shows, 1);
    EXPECT_EQ(app->frame_number, 2u);
    EXPECT_EQ(app->frame_history.size(), 2u);
}

// The order of the frame is part of what the player sees (which view the
// HUD reads, in which frame a line or a sound comes); every reorder is a
// decision, so it shows here.
TEST(Frames, TheFrameRunsItsStepsInTheirOrder) {
    // Other tests lean on this order: "view state" before "hud" puts a new speed on the HUD of the
    // same frame, and "window input" before "game commands" lets a quit leave queued commands
    // alone.
    EXPECT_EQ(frame_step_names(),
              (std::vector<std::string_view>{"menu or game",  "display mode",        "leaderboard request",
                                             "window input",  "local game ticks",    "after the ticks",
                                             "server input",  "network statistics",  "interpolation delay",
                                             "view state",    "hud",                 "strafe ring",
                                             "ui",            "game commands",       "recording",
                                             "renderer state", "practice bots",      "input command",
                                             "local view",    "other players",       "player models",
                                             "feedback sounds", "map surfaces",      "camera",
                                             "lightning beams", "scene",             "library preview",
                                             "end of frame"}));
}

// The HUD shows the player where he is in this frame: a speed given to him
// before the frame is on the HUD of that same frame.
TEST(Frames, TheHudReadsThisFramesView) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started({"+set", "cg_speedometer", "1"});
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    // Written straight into the game's player between two frames. The components 300 and 400 give
    // a speed of 500, and a HUD one frame behind would still show about 0, far outside the
    // tolerance of 50.
    player(*app->game, 0)->move.velocity = Vec3{300, 400, 0};
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    ASSERT_TRUE(app->hud.speed);
    EXPECT_NEAR(*app->hud.speed, 500.0f, 50.0f) << "not the standing speed of the frame before";
}

TEST(Frames, TheGameClearsToItsColourAndAConnectionAttemptToBlack) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    EXPECT_EQ(harness.display.clear_colour, (std::array<float, 4>{0.1f, 0.12f, 0.16f, 1.0f}));
    EXPECT_TRUE(app->game_view);
    // A start time together with an awaited ticket is what counts as a running attempt. There is
    // no server view yet, but the local game already stops being drawn.
    app->connect_started = harness.clock.now();
    app->awaiting_join_ticket = true;
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    EXPECT_EQ(harness.display.clear_colour, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_FALSE(app->game_view);
}

// The quit ends the frame at the hand-over: none of the frame's later steps
// run, and the shutdown still saves the config.
TEST(Frames, QuitEndsTheFrameAtTheHandOver) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    WindowState input;
    // The key arrives in the same batch as the quit, which shows that the batch is read to its end
    // before the frame stops.
    input.keys.push_back(KeyEvent{0x41, true});
    input.quit = true;
    harness.display.input.push_back(input);
    // Queued only to see that it is still there afterwards; the frame ends before its commands are
    // run.
    app->commands.push_back(GameCommand{"capture", {"never"}});
    EXPECT_EQ(frame(*app), FrameEnd::shut_down);
    EXPECT_EQ(count_of(harness.display.calls, "present"), 0u);
    EXPECT_EQ(count_of(harness.display.calls, "paint"), 0u);
    EXPECT_EQ(app->commands.size(), 1u) << "the command step did not run";
    EXPECT_EQ(app->frame_input.keys.size(), 1u) << "every message was taken in first";
    shut_down(*app);
    // The clock has not moved, so the save made once a second can't have written this file. It
    // comes from the shutdown.
    EXPECT_TRUE(std::filesystem::exists(harness.data_folder() / "cfg/config.cfg"));
}

TEST(Frames, AResizeReachesTheRenderer) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    WindowState input;
    // The size and the loss of focus arrive in one batch, and both must take effect in the same
    // frame.
    input.resized = std::pair<std::uint32_t, std::uint32_t>{800, 600};
    input.focus = false;
    harness.display.input.push_back(input);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    EXPECT_EQ(count_of(harness.display.calls, "resize 800x600"), 1u);
    EXPECT_FALSE(app->window_focused);
}

TEST(Frames, ARendererFailureEndsTheLoopWithoutTheShutdown) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    // A second has to pass before the config is written for the first time, and the test needs
    // that file to compare with.
    harness.clock.advance(1s);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    const std::filesystem::path config = harness.data_folder() / "cfg/config.cfg";
    const std::string saved = read_whole_file(config).value();
    set(*app, "cg_fov", "120");
    // Failures are keyed by the name of the renderer call. The setting changed just before is not
    // saved yet, so any save on the way out would alter the file.
    harness.display.failures["present"] = "the device was lost";
    Status ran = run_frame_loop(*app, no_handlers);
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error(), "the device was lost");
    // Releases the client without saving, unlike shut_down, so the file must still hold the text
    // from before the change.
    release_client(*app);
    EXPECT_EQ(read_whole_file(config).value(), saved) << "config.cfg stays as it was last saved";
}

// The config is written about a second after start (the saved text starts
// empty), then only when its text changes; the shutdown writes only a
// change too.
TEST(Frames, TheConfigIsSavedOncePerSecondOnlyWhenItChanged) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    const std::filesystem::path config = harness.data_folder() / "cfg/config.cfg";
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    EXPECT_FALSE(std::filesystem::exists(config)) << "not before a second has passed";
    harness.clock.advance(1s);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    ASSERT_TRUE(std::filesystem::exists(config));
    // The saved text is kept in memory, and the next save is decided by comparing with it.
    EXPECT_EQ(read_whole_file(config).value(), app->saved_config_text);

    // Removing the file makes any write visible. The client compares with its saved text and not
    // with the disk, so it does not notice that the file is gone.
    std::filesystem::remove(config);
    harness.clock.advance(1s);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    EXPECT_FALSE(std::filesystem::exists(config)) << "unchanged: no write";

    set(*app, "cg_fov", "110");
    harness.clock.advance(1s);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    ASSERT_TRUE(std::filesystem::exists(config));
    EXPECT_NE(read_whole_file(config).value().find("set cg_fov \"110\"\n"), std::string::npos);

    // The same check for the shutdown: the last change was already saved, so closing must not
    // bring the file back.
    std::filesystem::remove(config);
    shut_down(*app);
    EXPECT_FALSE(std::filesystem::exists(config)) << "closing unchanged: no write";
}

TEST(Frames, ATestingConditionIsNotSaved) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    set(*app, "timescale", "0.5");
    set(*app, "net_fakelag", "100");
    set(*app, "s_volume", "0.25");
    // Builds the text directly, so no second has to pass and no file is needed.
    const std::string text = config_text_now(*app);
    EXPECT_EQ(text.find("timescale"), std::string::npos);
    EXPECT_EQ(text.find("net_fakelag"), std::string::npos);
    // An ordinary setting changed in the same way is in the text, so the two missing ones are left
    // out on purpose and not because nothing was written.
    EXPECT_NE(text.find("set s_volume \"0.25\"\n"), std::string::npos);
    EXPECT_EQ(text.find("g_damage_lg"), std::string::npos) << "the local game's cvars are not the client's";
}

// A folder that refuses the save every second says so once per reason: again
// only after a save went through, or for another reason.
TEST(Frames, AConfigThatCannotBeWrittenIsReportedOncePerReason) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    const std::filesystem::path config = harness.data_folder() / "cfg/config.cfg";
    // Counts over the whole console, so the numbers checked below are totals since the start.
    const auto refusals = [&app] {
        const std::vector<std::string> lines = console_lines(*app);
        return std::ranges::count_if(
            lines, [](const std::string& line) { return line.starts_with("can't save config.cfg: "); });
    };
    // Each round lets a second pass and flips the volume, because a save is only tried when the
    // config text differs from the last one saved.
    const auto seconds = [&](int count) {
        for (int second = 0; second < count; ++second) {
            harness.clock.advance(1s);
            set(*app, "s_volume", second % 2 == 0 ? "0.5" : "0.25");
            ASSERT_EQ(frame(*app), FrameEnd::next_frame);
        }
    };
    std::filesystem::remove(config);
    // A folder under the file's own name makes every write fail. It stays empty, so a plain remove
    // can clear it again.
    std::filesystem::create_directories(config);
    seconds(3);
    EXPECT_EQ(refusals(), 1);
    std::filesystem::remove(config);
    // The volume is 0.5 again, as it was at the end of the last call. The file is still written,
    // because a refused save does not count as saved.
    seconds(1);
    EXPECT_EQ(refusals(), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(config));
    std::filesystem::remove(config);
    std::filesystem::create_directories(config);
    // Two rounds are needed here. The first sets 0.5, which is already saved, so nothing is tried;
    // the second sets 0.25, is refused, and is reported again because a save went through in
    // between.
    seconds(2);
    EXPECT_EQ(refusals(), 2);
    ::testing::internal::CaptureStderr();
    // The 0.25 is still unsaved, so the shutdown tries once more. It reports its failure on
    // stderr, although the console was already told the same reason.
    shut_down(*app);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(errors.starts_with("can't save config.cfg: ")) << errors;
    EXPECT_TRUE(errors.ends_with("\n"));
}

TEST(Frames, TheTitleShowsTheMenuOrTheFramesOfTheLastSecond) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    // Three frames at the same instant; the fourth comes a second later, sets the first title and
    // is counted in it, hence 4 fps.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    harness.clock.advance(1s);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    ASSERT_EQ(harness.display.titles, std::vector<std::string>{"varlo - 4 fps"});
    // Without a local game the client falls back to the menu, whose title has no frame rate.
    app->local_game_running = false;
    harness.clock.advance(1s);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    EXPECT_EQ(harness.display.titles.back(), "varlo");
}

TEST(Frames, TheMouseLogSumsEachDevice) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    set(*app, "in_debugmouse", "1");
    WindowState input;
    // Two packets from 0x2a add up to 3 + 1 = 4 and -4 + 1 = -3, while 0x1f sends only one. The
    // sums are printed once a second has passed.
    input.raw_mouse = {{0x2a, 3, -4}, {0x2a, 1, 1}, {0x1f, -7, 0}};
    harness.display.input.push_back(input);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    harness.clock.advance(1s);
    ASSERT_EQ(frame(*app), FrameEnd::next_frame);
    const std::vector<std::string> lines = console_lines(*app);
    // The devices are listed in order of their number and not of arrival: 0x1f comes first
    // although its packet came last.
    const auto first = std::ranges::find(lines, "mouse device 0x1f: dx -7 dy 0 (1 packets)");
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(*(first + 1), "mouse device 0x2a: dx 4 dy -3 (2 packets)");
}

// A map list refresh and a leaderboard request each time the menu opens.
// The menu opens five times and the backend is asked for the leaderboard
// once: when the sign-in state came, not at every opening.
TEST(Frames, TheLeaderboardIsAskedForOnTheSignInStateNotAtEachOpening) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started({"--menu"});
    ASSERT_NE(app, nullptr);
    // Taken out of the queue here, so that the counting below finds nothing but leaderboard
    // requests.
    ASSERT_TRUE(harness.account_requests->try_receive().has_value());  // the session check
    std::size_t leaderboards = 0;
    // Empties the queue and checks each request in full, so a request of any other kind fails the
    // test instead of being counted quietly.
    const auto count_requests = [&] {
        while (std::optional<AccountTask> asked = harness.account_requests->try_receive()) {
            EXPECT_EQ(asked->request, AccountRequest(AccountRequest::Leaderboard{"lgduel", 20, false}));
            ++leaderboards;
        }
    };
    for (int opening = 0; opening < 5; ++opening) {
        app->local_game_running = false;
        ASSERT_EQ(frame(*app), FrameEnd::next_frame);
        ASSERT_TRUE(app->game_menu_shown);
        EXPECT_EQ(app->known_maps.front(), "square");
        // The sign-in state arrives only at the third opening. The two before it must ask for
        // nothing, and the two after it must not ask again.
        if (opening == 2) {
            ASSERT_TRUE(harness.account_replies->send(AccountReplyKinds::SignedOut{}));
        }
        // Two more frames, so that the reply is taken in and its request is sent before the queue
        // is counted.
        ASSERT_EQ(frame(*app), FrameEnd::next_frame);
        ASSERT_EQ(frame(*app), FrameEnd::next_frame);
        count_requests();
        // A running local game closes the menu, which makes the next round a real opening and not
        // the same menu still showing.
        app->local_game_running = true;
        ASSERT_EQ(frame(*app), FrameEnd::next_frame);
        ASSERT_FALSE(app->game_menu_shown);
    }
    // Catches a request sent by the frame that closed the menu in the last round.
    count_requests();
    EXPECT_EQ(leaderboards, 1u);
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;

TEST(JoinTime, TheFirstSnapshotEndsTheAttemptWithItsTime) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    app->connect_started = harness.clock.now();
    // A playback stands in for the server, so the attempt has a server view but no snapshot until
    // the test sets the flag.
    app->server_view = new_server_view(testing::playback_named("joining"), harness.clock.now());
    harness.clock.advance(1234ms);
    ASSERT_TRUE(run_frame(*app, GameCommandHandlers{}).has_value());
    EXPECT_TRUE(app->connect_started.has_value()) << "no snapshot yet";
    app->server_view.first_snapshot_seen = true;
    // The clock has not moved since the frame before, so the time is still 1234 ms, printed as
    // 1.23 s.
    ASSERT_TRUE(run_frame(*app, GameCommandHandlers{}).has_value());
    EXPECT_EQ(console_lines(*app).back(), "in the game after 1.23 s");
    EXPECT_FALSE(app->connect_started.has_value());
}

TEST(JoinTime, AnAttemptThatEndedOpensTheConsole) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    app->connect_started = harness.clock.now();
    app->awaiting_join_ticket = true;
    ASSERT_TRUE(run_frame(*app, GameCommandHandlers{}).has_value());
    EXPECT_TRUE(app->connect_started.has_value()) << "still waiting for its ticket";
    EXPECT_FALSE(app->console_keys.open);
    // No ticket is awaited and no server view has taken its place, so the attempt is over without
    // a game. The next frame drops the start time and opens the console.
    app->awaiting_join_ticket = false;
    ASSERT_TRUE(run_frame(*app, GameCommandHandlers{}).has_value());
    EXPECT_FALSE(app->connect_started.has_value());
    EXPECT_TRUE(app->console_keys.open) << "so the player sees why";
}

// Started without --menu, a connection that fails stays, and the console
// opens to say why; the HUD (whose health would read 0) is not drawn over
// it. The local game before it had one.
TEST(JoinTime, AFailedConnectionShowsTheConsoleAndNoHud) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    GameCommandHandlers handlers;
    // The handlers start out empty, so the connect command below would have nothing to run it
    // without this.
    add_connection_commands(handlers);
    ASSERT_TRUE(run_frame(*app, handlers).has_value());
    EXPECT_TRUE(frame_has_hud(*app)) << "the local game";

    // A socket that is bound but never answers, so the client stays in the connecting state. It
    // has to live until the end of the test to keep its port.
    UdpSocket quiet = test::bound_loopback_socket();
    app->commands.push_back(GameCommand{"connect", {"127.0.0.1:" + std::to_string(quiet.local_address()->port)}});
    ASSERT_TRUE(run_frame(*app, handlers).has_value());
    // The client belongs to the server view. The pointer is used further down only because a
    // failed connection is kept there.
    NetClient* client = online_client(app->server_view);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(run_frame(*app, handlers).has_value());
    EXPECT_FALSE(frame_has_hud(*app)) << "while connecting";
    // Ends the connection from the client's own side, so the test need not wait for a timeout. The
    // frames after it notice the end and open the console.
    client->disconnect(harness.clock.now());
    for (int i = 0; i < 2; ++i) {
        harness.clock.advance(16ms);
        ASSERT_TRUE(run_frame(*app, handlers).has_value());
    }
    EXPECT_NE(online_client(app->server_view), nullptr) << "kept without --menu";
    EXPECT_FALSE(app->connect_started);
    EXPECT_TRUE(app->console_keys.open);
    // The view of the failed connection is still in place, so the local game's HUD must not come
    // back either.
    EXPECT_FALSE(frame_has_hud(*app));
}

}  // namespace
}  // namespace varlo
