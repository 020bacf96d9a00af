// The HUD step: each line's exact text and when it is there, the fps lows,
// the run timer's arming, the fading feeds, the crosshair image, and a whole
// step on the harness's client.

#include "varlo/hud/hud_step.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/hud/hud_crosshair.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/net_statistics.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Text functions are checked first with hand-made figures, then hud_step() is run on a started
// client whose cvars, situation and server view the test sets. Each step rebuilds app->hud from
// that state and from app->frame_start, which the tests move by hand to age feeds and results.
// What must outlast a step, such as the frag feed and the crosshair image, lives outside the
// record, and several tests check when it is kept or dropped.
const Instant now = Instant{} + 1000s;

TEST(HudStep, RunTimerTextHasMillisecondsAndMinutesFromOneMinuteOn) {
    RunTimer timer;
    timer.running = true;
    timer.start_time_us = 1'000'000;
    const struct {
        std::uint64_t game_time_us;
        const char* text;
    } cases[] = {
        {1'000'000, "0.000"},     {6'123'000, "5.123"},       {60'999'999, "59.999"},
        {62'500'000, "1:01.500"}, {601'007'000, "10:00.007"}, {500'000, "0.000"},  // before the start
    };
    // 62'500'000 less the start of 1'000'000 is 61.5 s, written 1:01.500. The last case lies
    // before the start, where an unsigned difference would wrap to a huge time, so zero is
    // expected.
    for (const auto& c : cases) EXPECT_EQ(run_timer_text(timer, c.game_time_us), c.text) << c.game_time_us;
    timer.running = false;
    // A timer that is not running reads zero whatever the game time.
    EXPECT_EQ(run_timer_text(timer, 9'000'000), "0.000");
}

TEST(HudStep, RunTimerStartsOnAHorizontalMoveOfMoreThanOneUnit) {
    RunTimer timer;
    MoveState state;
    state.origin = {10, 10, 0};
    // The first update only arms the timer and takes the current origin, (10, 10, 0), as the start
    // point.
    update_run_timer(timer, true, state, 100);
    EXPECT_TRUE(timer.armed);
    EXPECT_FALSE(timer.running);
    state.origin = {11, 10, 50};  // exactly one unit across, and up
    // The height does not count, and the limit itself is not enough: the move must exceed one
    // unit.
    update_run_timer(timer, true, state, 200);
    EXPECT_FALSE(timer.running);
    state.origin = {11.01f, 10, 0};
    // 1.01 units across starts the run, timed from this update (300) and not from the arming
    // (100).
    update_run_timer(timer, true, state, 300);
    EXPECT_TRUE(timer.running);
    EXPECT_EQ(timer.start_time_us, 300u);
    state.teleport_count = 1;  // a respawn re-arms where the player stands
    update_run_timer(timer, true, state, 400);
    EXPECT_FALSE(timer.running);
    // The changed teleport count makes the new origin the start point, so the next run is measured
    // from there.
    EXPECT_EQ(timer.start_point, state.origin);
    // Passing false disarms and stops the timer at once.
    update_run_timer(timer, false, state, 500);
    EXPECT_FALSE(timer.armed);
    EXPECT_FALSE(timer.running);
}

TEST(HudStep, FpsLowsAreTheMeansOfTheLongestFrames) {
    FrameHistory one;
    one.push(4ms);
    EXPECT_EQ(fps_text(one, false), "250 fps");
    // Even a history of one frame gives both lows, since each mean takes at least one frame.
    EXPECT_EQ(fps_text(one, true), "250 fps  1% 250  0.1% 250");
    FrameHistory many;
    // 989 + 9 + 1 + 1 makes 1000 frames, so the 1% low covers ten of them and the 0.1% low one.
    // The 20 ms frame is not pushed last, so the longest frames must be found by length and not by
    // position.
    for (int i = 0; i < 989; ++i) many.push(2ms);
    for (int i = 0; i < 9; ++i) many.push(10ms);
    many.push(20ms);
    many.push(10ms);
    // Mean of all: (989 x 2 + 10 x 10 + 20) / 1000 = 2.098 ms; the ten
    // longest: (20 + 9 x 10) / 10 = 11 ms; the longest alone 20 ms.
    EXPECT_EQ(fps_text(many, true), "477 fps  1% 91  0.1% 50");
}

TEST(HudStep, FrameTimesPingAndServerTexts) {
    // Equal times count as cpu-bound.
    EXPECT_EQ(frame_times_line(2.5f, 2.5f), "cpu 2.50 ms  gpu 2.50 ms  cpu-bound");
    EXPECT_EQ(frame_times_line(1.0f, 3.25f), "cpu 1.00 ms  gpu 3.25 ms  gpu-bound");
    EXPECT_EQ(frame_times_line(1.0f, std::nullopt), "cpu 1.00 ms  gpu -");
    EXPECT_EQ(ping_text(std::nullopt), "-");
    // Ping is cut to whole milliseconds, not rounded: 12.999999 ms reads 12.
    EXPECT_EQ(ping_text(12'999'999ns), "12 ms");
    EXPECT_EQ(server_text("127.0.0.1:27950", "12 ms", 3, 1.256f),
              "\nserver 127.0.0.1:27950  ping 12 ms\nprediction errors 3 (last 1.26 units)");
}

TEST(HudStep, OverlayTextClampsTheTickRate) {
    OverlayFigures figures;
    figures.average_frame_ms = 4;
    figures.ticks_last_second = 250;
    figures.tick_work_ms_avg = 0.01234;
    figures.tick_work_ms_max = 0.5;
    figures.origin = {1.4f, -2.6f, 24};
    // NaN fits no range, so the text falls back to 250 hz.
    figures.tickrate_cvar = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(overlay_text(figures),
              "250 fps  4.00 ms\ntick 250 hz (250 last second)\ntick work 0.0123 ms (max 0.5000)\npos 1 -3 24");
    // A rate above the range is shown as its upper limit, 1000 hz.
    figures.tickrate_cvar = 5000;
    figures.noclip = true;
    // An average of 0 ms must not divide by zero; the expected figure is a finite 1000000 fps.
    figures.average_frame_ms = 0;
    EXPECT_EQ(overlay_text(figures),
              "1000000 fps  0.00 ms\ntick 1000 hz (250 last second)\ntick work 0.0123 ms (max 0.5000)\npos 1 -3 24  "
              "noclip");
    // A rate within the range keeps its fraction.
    figures.tickrate_cvar = 62.5f;
    EXPECT_NE(overlay_text(figures).find("tick 62.5 hz"), std::string::npos);
}

TEST(HudStep, VoteLineCountsSecondsUp) {
    VoteState vote{VoteStatus{"bob", now + 200ms, 1, 3, false, 4}, std::nullopt};
    // The 200 ms left round up to 1 s, so a vote that is still open does not read 0 s.
    EXPECT_EQ(vote_notice(vote, now), "vote kick bob: 1 of 3 yes · f1 yes · f2 no · 1 s");
    vote.status->voted = true;
    vote.status->end = now + 12s;
    // Once the player has voted, the key hints give way to "you voted".
    EXPECT_EQ(vote_notice(vote, now), "vote kick bob: 1 of 3 yes · you voted · 12 s");
    vote.status->end = now;
    // A vote ending exactly now has no line.
    EXPECT_EQ(vote_notice(vote, now), std::nullopt);
}

TEST(HudStep, SpectatorLines) {
    // The third field picks first or third person, and the last one adds "join to play". The
    // free-fly line drops the name and the view hints because nobody is followed.
    EXPECT_EQ(spectate_line({true, "ann", false, true}),
              "spectating ann (first person)   mouse1 next · mouse2 previous · space view · join to play");
    EXPECT_EQ(spectate_line({true, "?", true, false}),
              "spectating ? (third person)   mouse1 next · mouse2 previous · space view");
    EXPECT_EQ(spectate_line({false, "", false, true}), "spectating · free fly   mouse1 follow a player · join to play");
}

TEST(HudStep, ScoreRowsSortAndCarryTheMuteMark) {
    std::vector<ScoreRow> rows(4);
    // Rows are expected by most frags, then fewest deaths, then lowest client number. bob leads
    // with 7 frags and cat follows with 1 death. Ann and dan tie at 5 and 2, so dan's number 0
    // goes before Ann's 1 although Ann comes first in the input.
    const std::array<std::tuple<std::uint8_t, std::uint32_t, std::uint32_t, const char*>, 4> values{
        {{1, 5, 2, "Ann"}, {2, 7, 9, "bob"}, {3, 5, 1, "cat"}, {0, 5, 2, "dan"}}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::tie(rows[i].slot, rows[i].frags, rows[i].deaths, std::ignore) = values[i];
        rows[i].name = std::get<3>(values[i]);
    }
    // The mute entry "ann" has to match the player "Ann", so case is ignored.
    const std::vector<std::string> mutes{"ann"};
    const std::vector<ScoreboardRow> sorted = sorted_score_rows(rows, mutes);
    std::vector<std::pair<std::uint8_t, bool>> order;
    for (const ScoreboardRow& row : sorted) order.emplace_back(row.row.slot, row.muted);
    EXPECT_EQ(order, (std::vector<std::pair<std::uint8_t, bool>>{{2, false}, {3, false}, {0, false}, {1, true}}));
}

// Runs the HUD step alone, without the rest of a frame, on a client from the harness. Because no
// frame loop sets the time, SetUp pins frame_start to the file's fixed instant and tests move it
// themselves. Everything else a step reads comes from the cvars, the client's fields and the
// inputs passed in.
class HudStepOnClient : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        app->frame_start = now;
    }
    void set(std::string_view name, std::string_view value) { set_or_create_cvar(app->console, name, value); }
    // The record is returned as a copy, so a result kept by a test does not change when it steps
    // again.
    HudState step(const HudInputs& inputs = {}) {
        hud_step(*app, inputs);
        return app->hud;
    }
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

TEST_F(HudStepOnClient, LossLineOnlyAboveZeroAndTheOverlayOnlyWithItsCvar) {
    set("cg_drawping", "1");
    set("cg_drawfps", "0");
    app->situation.in_game = true;
    HudInputs inputs;
    app->server_view.loss_percent = 0;
    EXPECT_EQ(step(inputs).stat_lines, (std::vector<std::string>{"-"}));
    app->server_view.loss_percent = 0.04f;
    // The test is on the loss itself and not on its rounded text, so 0.04 gives a line even though
    // it prints as 0.0%.
    EXPECT_EQ(step(inputs).stat_lines, (std::vector<std::string>{"-", "0.0% loss"}));
    set("cl_overlay", "0");
    set("net_graph", "1");
    // net_graph alone does not bring up the overlay; cl_overlay decides.
    EXPECT_EQ(step(inputs).overlay_text, "");
    set("cl_overlay", "1");
    // No frame has been timed on this client, so the average is 0 and the text shows the capped
    // 1000000 fps.
    EXPECT_TRUE(step(inputs).overlay_text.starts_with("1000000 fps  0.00 ms\ntick 250 hz"));
}

TEST_F(HudStepOnClient, AFragHiddenByTheFeedSettingComesBackWithItsTimeLeft) {
    app->situation.in_game = true;
    push_frag(app->frag_feed, "ann", "bob", "lg", now);
    set("cg_fragfeed", "0");
    EXPECT_TRUE(step().frag_feed.empty());
    app->frame_start = now + 3750ms;
    // Hidden steps still have to age the feed without emptying it, or the frag could not return
    // below.
    EXPECT_TRUE(step().frag_feed.empty());
    EXPECT_EQ(app->frag_feed.entries.size(), 1u) << "kept while hidden";
    set("cg_fragfeed", "1");
    // 3.75 s of the 4 s have passed, and the 0.25 s left are half of the half-second fade, hence
    // 0.5.
    EXPECT_EQ(step().frag_feed, (std::vector<FragFeedLine>{{"ann", "bob", "lg", 0.5f}}));
    app->frame_start = now + 4s;
    EXPECT_TRUE(step().frag_feed.empty());
    // At 4 s the entry leaves the stored feed too, not just the shown lines.
    EXPECT_TRUE(app->frag_feed.entries.empty());
}

TEST_F(HudStepOnClient, BroadcastFadesOverItsLastSecond) {
    app->situation.in_game = true;
    // At 9.5 s old, half a second of the 10 s remains, which is half of the one-second fade.
    app->server_view.broadcast = Broadcast{"restart soon", now - 9500ms};
    HudState hud = step();
    EXPECT_EQ(hud.broadcast_text, "restart soon");
    EXPECT_FLOAT_EQ(hud.broadcast_alpha, 0.5f);
    // Exactly 10 s is already too old.
    app->server_view.broadcast->arrived = now - 10s;
    EXPECT_EQ(step().broadcast_text, std::nullopt);
}

TEST_F(HudStepOnClient, FightResultFadesAndNamesTheOpponent) {
    app->situation.in_game = true;
    set("cg_drawfight", "1");
    set("cg_fightresulttime", "3");
    ScoreRow bob;
    bob.slot = 2;
    bob.name = "bob";
    app->server_view.score_rows = {bob};
    // The opponent is a client number, looked up in score_rows for the name.
    app->server_view.values.opponent = 2;
    app->server_view.values.fight_accuracy = 41;
    HudState hud = step();
    // The opponent's accuracy has not been set, so a dash takes its place.
    EXPECT_EQ(hud.fight_text, "you 41%   bob -%");
    app->server_view.values.opponent.reset();
    // The result has no opponent number, so the name becomes "?". It is 2.75 s old out of 3 s, and
    // 0.25 s of a half-second fade gives 0.5.
    app->server_view.fight_result = ShownFightResult{std::nullopt, now - 2750ms, 9, 30, 28, 1};
    hud = step();
    EXPECT_EQ(hud.fight_text, "you 30%   ? 28%");
    EXPECT_FLOAT_EQ(hud.fight_alpha, 0.5f);
    set("cg_fightresulttime", "0");
    // A result time of 0 hides the result altogether.
    EXPECT_EQ(step().fight_text, std::nullopt);
}

TEST_F(HudStepOnClient, TimescaleSuffixOfThePracticeTimer) {
    app->situation.offline_practice = true;
    set("timescale", "0.05");
    // 0.05 reads 0.1x while 0.25 below keeps both digits, so small values are raised to a minimum
    // and not merely rounded to one place.
    EXPECT_EQ(step().run_timer_text, "0.000   0.1x speed");
    set("timescale", "0.25");
    EXPECT_EQ(step().run_timer_text, "0.000   0.25x speed");
    set("timescale", "1");
    // Normal speed adds no suffix.
    EXPECT_EQ(step().run_timer_text, "0.000");
    app->situation.offline_practice = false;
    // Outside offline practice there is no timer text at all, not a zero.
    EXPECT_EQ(step().run_timer_text, std::nullopt);
}

TEST_F(HudStepOnClient, WeaponLabelSpeedAndHiddenHud) {
    set("cg_speedometer", "1");
    HudInputs inputs;
    // Only the horizontal part counts: the root of 3² + 4² is 5, and the 100 upward is left out.
    inputs.viewed.velocity = {3, 4, 100};
    HudState hud = step(inputs);
    EXPECT_EQ(hud.weapon_label, "lg ∞");
    EXPECT_TRUE(hud.weapon_ready);
    EXPECT_EQ(hud.speed, 5.0f);
    inputs.viewed.weapon = 1;
    // A weapon being lowered keeps its label but is not ready.
    inputs.viewed.dropping = true;
    hud = step(inputs);
    EXPECT_EQ(hud.weapon_label, "knife");
    EXPECT_FALSE(hud.weapon_ready);
    app->situation.spectator_view = true;
    EXPECT_EQ(step(inputs).speed, std::nullopt) << "free flight hides the speed";
    // With a followed player's record the velocity belongs to somebody, so the speed returns in
    // the spectator view.
    inputs.has_followed_record = true;
    EXPECT_EQ(step(inputs).speed, 5.0f);
}

TEST_F(HudStepOnClient, CrosshairImageIsReadOnceAndFailsWithOneLine) {
    set("cg_crosshairimage", "missing.png");
    EXPECT_EQ(step().crosshair.image, std::nullopt);
    // The name has not changed, so this second step must not try the file again or repeat the
    // message; the count of 1 below depends on it.
    step();
    const std::vector<std::string> lines = testing::console_lines(*app);
    EXPECT_EQ(std::ranges::count(lines, "cg_crosshairimage: can't read missing.png, using the built-in crosshair"), 1);
    set("cg_crosshairimage", "../outside.png");
    // A name that climbs out of the folder gives no image either.
    EXPECT_EQ(step().crosshair.image, std::nullopt);

    // A 1 x 1 PNG, half-transparent red.
    const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                                 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                                 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xd0, 0x00, 0x00, 0x04, 0x81, 0x01, 0x80, 0x2c, 0x55,
                                 0xce, 0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The length is passed explicitly because the data contains zero bytes, which would end a C
    // string early. The cvar then names the file relative to the crosshairs folder.
    harness.write_data_file("crosshairs/dot.png", std::string_view(reinterpret_cast<const char*>(png), sizeof png));
    set("cg_crosshairimage", "dot.png");
    set("cg_crosshairsize", "32");
    set("cg_crosshaircolor", "00ff00");
    set("cg_crosshairalpha", "0.5");
    const CrosshairLook look = step().crosshair;
    // The look carries only the texture's key; the pixels travel separately through the texture
    // changes.
    EXPECT_EQ(look, (CrosshairLook{crosshair_texture_key, 32.0f, {0.0f, 1.0f, 0.0f}, 0.5f}));
    UiTextureChanges changes;
    hand_over_crosshair_texture(app->hud_memory.crosshair, changes);
    ASSERT_EQ(changes.set.count(crosshair_texture_key), 1u);
    // Red is multiplied by the alpha: 255 x 128 / 255 = 128, with the alpha itself unchanged.
    EXPECT_EQ(changes.set[crosshair_texture_key].at(0).image.pixels, (std::vector<std::uint8_t>{128, 0, 0, 128}))
        << "handed over premultiplied";
    set("cg_crosshairimage", "");
    EXPECT_EQ(step().crosshair.image, std::nullopt);
    UiTextureChanges after;
    hand_over_crosshair_texture(app->hud_memory.crosshair, after);
    // Clearing the cvar must also release the texture, under the same key it was set with.
    EXPECT_EQ(after.free, (std::vector<UiTextureKey>{crosshair_texture_key}));
}

// A crosshair is drawn a few dozen pixels wide: an image larger than 2048 a
// side is refused from its header, before it is decoded.
TEST(CrosshairImage, AnImageLargerThanACrosshairNeedsIsRefusedUnread) {
    testing::TempFolder folder;
    const char header[] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0x10, 32, 0x28};
    std::string tga(header, sizeof header);
    // 4096 x 4096 / 128 is 131072 packets of 5 bytes, or 655360 bytes. The body therefore matches
    // the stated size, and the refusal cannot be put down to a file cut short.
    for (int packet = 0; packet < 4096 * 4096 / 128; ++packet) tga.append("\xff\x01\x02\x03\xff", 5);
    testing::write_file(folder / "big.tga", tga);
    const Result<UiImage> image = read_crosshair_image(folder.path(), "big.tga");
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), "image is 4096x4096, too big (at most 2048 pixels a side)");
}

TEST_F(HudStepOnClient, TheDemoLineNamesTheDemoAndSaysEndBeforePaused) {
    Playback playback = testing::playback_named("duel");
    playback.length_us = 125'000'000;
    playback.current_time_us = 61'900'000;
    playback.speed = 2;
    // The playback moves into the view, so later changes have to go through std::get on the stored
    // one.
    app->server_view.source = std::move(playback);
    set("cg_demohud", "1");
    // 61.9 s is cut to 1:01, not rounded up to 1:02.
    EXPECT_EQ(step().demo_line, "demo duel  1:01 / 2:05  x2");
    std::get<Playback>(app->server_view.source).paused = true;
    EXPECT_EQ(step().demo_line, "demo duel  1:01 / 2:05  x2  paused");
    // The demo is still paused here, yet the line must say "end": reaching the length wins over
    // the pause.
    std::get<Playback>(app->server_view.source).current_time_us = 125'000'000;
    EXPECT_EQ(step().demo_line, "demo duel  2:05 / 2:05  x2  end");
    set("cg_demohud", "0");
    EXPECT_EQ(step().demo_line, std::nullopt);
}

TEST_F(HudStepOnClient, TheSpectatorLineWhileWatchingADemo) {
    app->server_view.source = testing::playback_named("duel");
    app->server_view.spectating = true;
    app->situation.in_game = true;
    ScoreRow bob;
    bob.slot = 2;
    bob.name = "bob";
    app->server_view.score_rows = {bob};
    app->server_view.camera.follows_player = true;
    // Client number 2 finds bob's row, which supplies the name in the line.
    app->server_view.camera.followed = 2;
    set("cg_demohud", "1");
    // In a demo there is no match to enter, so "join to play" is left out.
    EXPECT_EQ(step().spectate_text, "spectating bob (first person)   mouse1 next · mouse2 previous · space view");
    app->server_view.camera.follows_player = false;
    EXPECT_EQ(step().spectate_text, "spectating · free fly   mouse1 follow a player");
    set("cg_demohud", "0");
    // cg_demohud hides the spectator line along with the demo line while a demo plays.
    EXPECT_EQ(step().spectate_text, std::nullopt);
}

TEST_F(HudStepOnClient, OfflineScoreRowComesFromTheLocalPlayer) {
    ASSERT_TRUE(app->game);
    app->game->players.clear();
    // Offline the row is built from the local game's player, so without one the scoreboard is
    // empty and the step must cope with that.
    EXPECT_TRUE(step().score_rows.empty()) << "no local player";
    Player player;
    player.frags = 3;
    player.deaths = 1;
    player.lg_shots = 40;
    player.lg_hits = 12;
    player.join_time = GameTime{5, 0};
    app->game->players.emplace_back(player);
    // 17.9 s less the join at 5 s is 12.9 s, which the row gives as 12 whole seconds.
    app->game->clock = GameTime{17, 900000000};
    set("name", "ann");
    const std::vector<ScoreboardRow> rows = step().score_rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].row.name, "ann");
    EXPECT_EQ(std::tie(rows[0].row.frags, rows[0].row.deaths, rows[0].row.lg_shots, rows[0].row.lg_hits),
              std::make_tuple(3u, 1u, 40u, 12u));
    EXPECT_EQ(rows[0].row.seconds, 12u);
    app->game->clock = GameTime{1, 0};
    EXPECT_EQ(step().score_rows.at(0).row.seconds, 0u) << "a clock behind the join time gives 0";
}

// A hit landed this frame bursts the hit sparks where the view ray meets
// the enemy, flying back to the eye, and the damage number stands there.
TEST(HudHitFeedback, ALandedHitSparksWhereTheViewRayMeetsTheEnemy) {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    app->frame_start = harness.clock.now();
    app->local_view = MoveState{};
    // Yaw and pitch of 0 send the view ray level along +x, straight at the enemy 200 units away.
    app->view_yaw = 0;
    app->view_pitch = 0;
    EntityState enemy;
    enemy.slot = 3;
    enemy.origin = {200, 0, 0};
    app->viewed_players.other_players = {enemy};
    app->damage_numbers.hit_this_frame = 3;
    set_cvar(app->console, *find_cvar(app->console, "cg_hiteffectparticles"), "5");
    // Emptied first, so that the count below holds only this step's sparks.
    app->beams.sparks.particles.clear();
    hud_step(*app, hud_inputs(*app));
    ASSERT_EQ(app->beams.sparks.particles.size(), 5u);
    for (const HitParticle& spark : app->beams.sparks.particles) {
        // 200 - 15 = 185, with a tolerance because the point is computed along the ray.
        EXPECT_NEAR(spark.start.x, 185.0f, 1e-3f) << "the enemy's cylinder, 15 units before his origin";
        EXPECT_EQ(spark.start.z, 26.0f) << "at the standing eye's height";
    }
    set_cvar(app->console, *find_cvar(app->console, "cg_hiteffect"), "0");
    app->beams.sparks.particles.clear();
    // The hit is set again so that this step has one to react to; otherwise an empty spark list
    // would prove nothing about cg_hiteffect.
    app->damage_numbers.hit_this_frame = 3;
    hud_step(*app, hud_inputs(*app));
    EXPECT_TRUE(app->beams.sparks.particles.empty()) << "the effect is off";
}

}  // namespace
}  // namespace varlo
