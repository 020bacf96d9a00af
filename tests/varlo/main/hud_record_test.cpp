// The UI step's part of the overlays' record: the chat feed's fading, the
// talkers by client number, the denied-hit flash, the demo line's state and
// the record filled on a frame of the harness.

#include "varlo/hud/hud_record.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Event times are set as offsets before one fixed instant, so each age and fade strength can be
// worked out exactly. The feed, talker and flash tests call their functions directly with plain
// values. The last test instead runs two whole frames on a started client and reads what they left
// in app->hud.
const Instant now = Instant{} + 1000s;

TEST(HudRecord, TheChatFeedFadesOverItsLastHalfSecondUnlessTheChatLineIsOpen) {
    const std::deque<ChatEntry> messages{
        {"old", "x", now - 11s}, {"fading", "y", now - 9750ms}, {"edge", "z", now - 10s}, {"fresh", "w", now - 1s}};
    // With 10 s to show, "fading" is 9.75 s old and has 0.25 s left of the 0.5 s fade, so 0.5.
    // "edge" is exactly 10 s old and already gone.
    EXPECT_EQ(chat_feed(messages, now, 10, false),
              (std::vector<ChatFeedEntry>{{"fading", "y", 0.5f}, {"fresh", "w", 1.0f}}));
    EXPECT_EQ(chat_feed(messages, now, 10, true),
              (std::vector<ChatFeedEntry>{{"old", "x", 1}, {"fading", "y", 1}, {"edge", "z", 1}, {"fresh", "w", 1}}));
    // A negative or NaN time shows nothing.
    for (const float chat_seconds : {-3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(chat_feed(messages, now, chat_seconds, false).empty());
    }
}

TEST(HudRecord, TalkersAreNamedByAscendingClientNumber) {
    std::vector<ScoreRow> rows(3);
    rows[0].slot = 5;
    rows[0].name = "five";
    rows[1].slot = 2;
    rows[1].name = "two";
    rows[2].slot = 7;
    rows[2].name = "seven";
    const std::map<std::uint8_t, std::optional<Instant>> voices{
        {5, now - 100ms}, {2, now - 250ms}, {7, now - 251ms}, {9, now}, {3, std::nullopt}};
    // An age of 250 ms still counts as talking and 251 ms does not. Clients 9 and 3 are recent but
    // have no score row, so there is no name to list.
    EXPECT_EQ(talkers(voices, rows, now), (std::vector<std::string>{"two", "five"}));
    rows[2].slot = 3;
    EXPECT_EQ(talkers(voices, rows, now), (std::vector<std::string>{"two", "seven", "five"}))
        << "an arrival without a time counts as recent";
}

TEST(HudRecord, TheDeniedHitFlashFadesOverThreeTenthsOfASecond) {
    EXPECT_EQ(hits_denied_strength(std::nullopt, now, 1), 0.0f);
    // A third argument of 0 turns the flash off even for a hit at this very instant.
    EXPECT_EQ(hits_denied_strength(now, now, 0), 0.0f);
    EXPECT_FLOAT_EQ(hits_denied_strength(now, now, 1), 1.0f);
    // 150 ms of the 300 ms have passed, so half is left.
    EXPECT_FLOAT_EQ(hits_denied_strength(now - 150ms, now, 1), 0.5f);
    EXPECT_EQ(hits_denied_strength(now - 1s, now, 1), 0.0f);
}

TEST(HudRecord, AFrameFillsTheRecordAndKeepsTheLastInputDisplayWhileHidden) {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    set_cvar(app->console, *find_cvar(app->console, "cg_drawinput"), "1");
    set_cvar(app->console, *find_cvar(app->console, "cg_drawframetimes"), "1");
    set_cvar(app->console, *find_cvar(app->console, "cg_drawfps"), "1");
    app->held.forward = true;
    app->wheel_jump = true;
    app->chat_line = "hi";
    ASSERT_TRUE(run_frame(*app, {}).has_value());
    // The HUD step's lines, joined: no frame time yet and an empty history.
    EXPECT_EQ(app->hud.corner_line, "cpu 0.00 ms  gpu -  1000000000 fps");
    EXPECT_TRUE(app->hud.input_display_shown);
    EXPECT_TRUE(app->hud.input_display.forward);
    EXPECT_TRUE(app->hud.input_display.jump) << "a wheel jump counts as jump";
    EXPECT_EQ(app->hud.chat_line, "hi");

    set_cvar(app->console, *find_cvar(app->console, "cg_drawinput"), "0");
    app->held.forward = false;
    ASSERT_TRUE(run_frame(*app, {}).has_value());
    // Hiding clears only the shown flag; the stored input is not refreshed, so forward stays true
    // although the key was released.
    EXPECT_FALSE(app->hud.input_display_shown);
    EXPECT_TRUE(app->hud.input_display.forward) << "the last values stay";
}

}  // namespace
}  // namespace varlo
