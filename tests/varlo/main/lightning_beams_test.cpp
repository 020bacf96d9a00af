// The lightning beam computations: the rhythm of predicted hits, their
// confirmation by the server's hit counter and denial after the window,
// the own beam's targets and length against walls and players, and the
// frame step's beams and sparks on the harness.

#include "varlo/view/lightning_beams.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "game/aim.hpp"
#include "varlo/camera/beam_geometry.hpp"

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/hud/damage_numbers.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Well past the clock's zero point, so instants a little before it, such as t0 - 1ms, stay
// positive.
const Instant t0 = Instant{} + 1000s;

World world_of(std::vector<Brush> brushes) { return *World::build("beam", std::move(brushes), {}, {}, {}, {}); }

// Frames every `step` for a second with the trigger held and always on
// target; the instants of the predicted hits.
std::vector<Instant> held_for_a_second(std::chrono::nanoseconds step) {
    LightningBeams beams;
    // Both ends are included: at 4 ms that is 251 frames, the last exactly on the due 1000 ms,
    // which gives the 21st hit. At 33333333 ns the 31st frame falls at 999.99999 ms, just short of
    // that due instant, so one hit fewer comes out.
    for (Instant now = t0; now <= t0 + 1s; now += std::chrono::duration_cast<Instant::duration>(step)) {
        predict_shot(beams, true, 50ms, now);
    }
    return {beams.predicted_hits.begin(), beams.predicted_hits.end()};
}

TEST(PredictedHits, AHeldTriggerAt250FramesASecondHitsEvery50Ms) {
    const std::vector<Instant> hits = held_for_a_second(4ms);
    // Each due instant 0, 50, 100, ... ms is met by the first 4 ms frame at
    // or after it: 0, 52, 100, 152, ...
    ASSERT_EQ(hits.size(), 21u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const int due = 50 * static_cast<int>(i);
        // The integer division rounds the due instant up to a multiple of 4 ms: for 50 ms, (50 +
        // 3) / 4 is 13, and 13 x 4 is 52.
        EXPECT_EQ(hits[i], t0 + std::chrono::milliseconds((due + 3) / 4 * 4)) << i;
    }
}

TEST(PredictedHits, At30FramesASecondShotsFallOnFramesButKeepTheRhythm) {
    const std::vector<Instant> hits = held_for_a_second(33333333ns);
    // Frames at k x 33.3 ms reach the due instants 0, 50, 100, ... ms at
    // the first frame at or after each: frames 0, 2, 4, 5, 7, 8, ...
    ASSERT_EQ(hits.size(), 20u);
    // The step is a hair under a thirtieth of a second, so frame 3 comes at 99.999999 ms and
    // misses the due 100 ms, which leaves that shot to frame 4. The same happens at frames 6 and
    // 9. Shots due halfway between frames, such as 150 ms, fall on the next one, frame 5 at 166.7
    // ms.
    const std::vector<int> frames{0, 2, 4, 5, 7, 8, 10, 11};
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(hits[i], t0 + 33333333ns * frames[i]) << i;
}

TEST(PredictedHits, APauseRestartsTheRhythmFromTheFrame) {
    LightningBeams beams;
    // The first shot finds no due instant, hits at once and makes 50 ms the next one due.
    predict_shot(beams, true, 50ms, t0);
    predict_shot(beams, true, 50ms, t0 + 130ms);  // 80 ms after the due 50 ms: more than one interval
    predict_shot(beams, true, 50ms, t0 + 170ms);  // before the new due 180 ms
    predict_shot(beams, false, 50ms, t0 + 180ms);  // due, off target: no hit, the rhythm goes on
    predict_shot(beams, true, 50ms, t0 + 230ms);
    ASSERT_EQ(beams.predicted_hits.size(), 3u);
    EXPECT_EQ(beams.predicted_hits[1], t0 + 130ms);
    EXPECT_EQ(beams.predicted_hits[2], t0 + 230ms);
    // The frame at 230 ms met its due instant exactly, so the next shot is one interval later. Had
    // the off-target frame at 180 ms not moved the rhythm on, 230 ms would have counted from the
    // wrong instant.
    EXPECT_EQ(beams.next_shot, t0 + 280ms);
}

TEST(PredictedHits, TheWindowIs250MsPlusTheSmoothedRoundTrip) {
    EXPECT_EQ(hit_window(std::nullopt), 250ms);
    EXPECT_EQ(hit_window(80ms), 330ms);
}

TEST(PredictedHits, AConfirmationWithinTheWindowKeepsTheHitFromBeingDenied) {
    // Either side of the 330 ms window: a confirmation at 300 ms still finds the hit waiting, one
    // at 400 ms comes after the hit has been denied.
    struct Case {
        std::chrono::milliseconds confirmed_after;
        std::uint32_t denied;
    };
    for (const Case c : {Case{300ms, 0}, Case{400ms, 1}}) {
        LightningBeams beams;
        // The counter's first value only sets the reference, so it is given before the hit is
        // queued. Without this call the later change to 8 could not be told from a first value.
        settle_predicted_hits(beams, 7, hit_window(80ms), t0 - 1ms);
        beams.predicted_hits.push_back(t0);
        // Frames run at multiples of 4 ms. In the 400 ms case the hit is still queued at 328 ms
        // and denied at 332 ms; the 300 ms case stops at 296 ms, before the window ends.
        for (Instant now = t0; now < t0 + c.confirmed_after; now += 4ms) {
            settle_predicted_hits(beams, 7, hit_window(80ms), now);
        }
        // Going from 7 to 8 confirms one hit. In the late case the queue is already empty by then,
        // and the count of denials stays at 1.
        settle_predicted_hits(beams, 8, hit_window(80ms), t0 + c.confirmed_after);
        EXPECT_EQ(beams.denied, c.denied) << c.confirmed_after.count();
        EXPECT_TRUE(beams.predicted_hits.empty());
        EXPECT_EQ(beams.last_denial.has_value(), c.denied > 0);
        if (c.denied > 0) {
            EXPECT_EQ(*beams.last_denial, t0 + 332ms) << "the first frame more than 330 ms on";
        }
    }
}

TEST(PredictedHits, TheCounterWrapsAndTheFirstValueConfirmsNothing) {
    LightningBeams beams;
    // All calls below use t0 + 100ms, when the oldest hit is 100 ms old and well inside the 250 ms
    // window, so hits can leave the queue here by confirmation but not by denial.
    beams.predicted_hits = {t0, t0 + 50ms, t0 + 100ms};
    settle_predicted_hits(beams, 65535, 250ms, t0 + 100ms);
    EXPECT_EQ(beams.predicted_hits.size(), 3u) << "first value seen";
    // The difference is taken in 16 bits: 1 - 65535 is 2 modulo 65536. Hits are confirmed oldest
    // first, which leaves the one from t0 + 100ms.
    settle_predicted_hits(beams, 1, 250ms, t0 + 100ms);
    ASSERT_EQ(beams.predicted_hits.size(), 1u) << "65535 to 1 is two";
    EXPECT_EQ(beams.predicted_hits.front(), t0 + 100ms);
    // From 1 to 11 is ten confirmations for a single queued hit; the surplus nine are dropped.
    settle_predicted_hits(beams, 11, 250ms, t0 + 100ms);
    EXPECT_TRUE(beams.predicted_hits.empty()) << "more confirmed than queued empties the queue";
    EXPECT_EQ(beams.denied, 0u);
}

EntityState player(std::uint8_t slot, Vec3 origin, bool in_fight = false, bool dead = false) {
    EntityState e;
    e.slot = slot;
    e.origin = origin;
    e.in_fight = in_fight;
    e.dead = dead;
    return e;
}

TEST(OwnBeam, TargetsAreTheOpponentInAFightElseThoseNotFighting) {
    const std::vector<EntityState> others{player(1, {}, true), player(2, {}), player(3, {}, false, true),
                                          player(4, {}, true)};
    const auto slots = [](const std::vector<EntityState>& list) {
        std::vector<int> s;
        for (const EntityState& e : list) s.push_back(e.slot);
        return s;
    };
    // Slots 1 and 4 are in fights and slot 3 is dead, which leaves slot 2.
    EXPECT_EQ(slots(own_beam_targets(others, std::nullopt)), (std::vector<int>{2}));
    // The opponent counts although in_fight is set for it, and the free player in slot 2 no longer
    // does. When the opponent is dead, the list is empty rather than falling back to the
    // bystanders.
    EXPECT_EQ(slots(own_beam_targets(others, 4)), (std::vector<int>{4}));
    EXPECT_EQ(slots(own_beam_targets(others, 3)), (std::vector<int>{})) << "a dead opponent";
}

TEST(OwnBeam, TheBeamStopsAtAWallAndAPlayerBehindItIsNotHit) {
    const World world = world_of({Brush::from_box({200, -100, -100}, {210, 100, 100})});
    const Vec3 eye{0, 0, 26};
    const Vec3 forward{1, 0, 0};
    // The player stands 100 units behind the wall's near face at x = 200, so the shortened beam
    // ends well before the cylinder.
    const std::vector<EntityState> behind{player(1, {300, 0, 0})};
    const float length = beam_length(world, eye, forward, 1000, behind);
    EXPECT_NEAR(length, 200, 0.2f);
    EXPECT_FALSE(beam_hits_target(eye, forward, length, behind));

    // Both stand in front of the wall. The cylinder's radius is 15, so the faces are at 100 - 15 =
    // 85 and 150 - 15 = 135, and the nearer one ends the beam.
    const std::vector<EntityState> before{player(1, {100, 0, 0}), player(2, {150, 0, 0})};
    const float to_player = beam_length(world, eye, forward, 1000, before);
    EXPECT_NEAR(to_player, 85, 0.01f) << "the nearer cylinder's face";
    EXPECT_TRUE(beam_hits_target(eye, forward, to_player, before));

    const World open = world_of({});
    EXPECT_NEAR(beam_length(open, eye, forward, 1000, {}), 1000, 0.01f) << "nothing in the way: the range";
}

TEST(OwnBeam, TheHitTestReachesHalfAUnitBeyondTheBeam) {
    const Vec3 eye{0, 0, 26};
    const std::vector<EntityState> target{player(1, {100, 0, 0})};
    // The face is at 85: 84.6 + 0.5 = 85.1 reaches it, while 84.4 + 0.5 = 84.9 does not.
    EXPECT_TRUE(beam_hits_target(eye, {1, 0, 0}, 84.6f, target));
    EXPECT_FALSE(beam_hits_target(eye, {1, 0, 0}, 84.4f, target));
}

const GameCommandHandlers no_handlers;

// A failed ASSERT returns from this helper alone, so the calling test is marked as failed but
// carries on.
void frame(ClientApp& app) {
    Result<FrameEnd> end = run_frame(app, no_handlers);
    ASSERT_TRUE(end.has_value()) << end.error();
}

// Beam vertices are told apart by their exact colour. A scene must have been drawn before the
// call, since last_scene is dereferenced here.
std::size_t beam_vertices(const testing::ClientHarness& harness) {
    return static_cast<std::size_t>(std::ranges::count_if(
        harness.display.last_scene->world_triangles,
        [](const WorldMeshVertex& v) { return v.colour == beam_colour; }));
}

TEST(BeamFrames, TheHeldTriggerDrawsTheOwnBeamUnlessBeamsAreOffAndOfflineNothingIsPredicted) {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    // The first frame fills in local_view, from which the spot ahead is worked out below.
    frame(*app);
    ASSERT_TRUE(app->input_active);
    const Vec3 ahead = app->local_view.origin + angle_vectors(app->view_yaw, 0) * 100;
    if (app->game->players.size() < 2) app->game->players.resize(2);
    // With a player 100 units ahead, the empty list of predicted hits further down does not merely
    // mean that there was nobody to hit.
    app->game->players[1].emplace().move.origin = ahead;
    app->held.attack = true;
    frame(*app);
    ASSERT_TRUE(harness.display.last_scene.has_value());
    // One beam is a quad of two triangles, hence 6 vertices.
    EXPECT_EQ(beam_vertices(harness), 6u);
    EXPECT_FALSE(app->beams.next_shot.has_value()) << "offline nothing is predicted";
    EXPECT_TRUE(app->beams.predicted_hits.empty());
    EXPECT_EQ(app->beams.denied, 0u);

    set_cvar(app->console, *find_cvar(app->console, "cg_beams"), "0");
    frame(*app);
    EXPECT_EQ(beam_vertices(harness), 0u);
    // The trigger is released before the beams are switched back on, so the zero that follows
    // comes from the trigger and not from the cvar.
    app->held.attack = false;
    set_cvar(app->console, *find_cvar(app->console, "cg_beams"), "1");
    frame(*app);
    EXPECT_EQ(beam_vertices(harness), 0u) << "the trigger let go";
}

TEST(BeamFrames, SparksFromAHitAreDrawnAndTheirCvarsHold) {
    testing::ClientHarness harness;
    // Each value lies outside what is accepted: 100 sparks against a most of 64, 20000 ms against
    // 5 s, and a colour of three digits.
    std::unique_ptr<ClientApp> app =
        harness.started({"+set", "cg_hiteffectparticles", "100", "+set", "cg_hiteffecttime", "20000", "+set",
                         "cg_hiteffectcolor", "fff"});
    ASSERT_NE(app, nullptr);
    frame(*app);
    const Vec3 ahead = app->local_view.origin + angle_vectors(app->view_yaw, 0) * 100;
    if (app->game->players.size() < 2) app->game->players.resize(2);
    app->game->players[1].emplace().move.origin = ahead;
    // The new player shows up in viewed_players only after a frame, and the slot for the damage
    // number is read from there.
    frame(*app);
    ASSERT_FALSE(app->viewed_players.other_players.empty());
    const std::uint8_t target = app->viewed_players.other_players.front().slot;
    // The number is added between frames; the next frame turns it into sparks at the target.
    add_damage_number(*app, 7, target);
    frame(*app);
    ASSERT_EQ(app->beams.sparks.particles.size(), 64u) << "100 sparks asked, 64 at most";
    const std::vector<WorldMeshVertex>& triangles = harness.display.last_scene->world_triangles;
    // Compared with a small tolerance because the colour is a computed float: 0.5, 0.095, 0.095 is
    // half of 1, 0.19, 0.19.
    const auto dark_red = std::ranges::count_if(triangles, [](const WorldMeshVertex& v) {
        return std::abs(v.colour[0] - 0.5f) < 1e-4f && std::abs(v.colour[1] - 0.095f) < 1e-4f &&
               std::abs(v.colour[2] - 0.095f) < 1e-4f;
    });
    // Each spark is drawn as two triangles, so 64 sparks give 384 vertices.
    EXPECT_EQ(dark_red, 64 * 6) << "fff is no colour: the default at half";
    const Instant born = app->beams.sparks.particles.front().birth;
    std::vector<WorldMeshVertex> later;
    // Calling the update directly with chosen instants tests the lifetime to the millisecond
    // without running frames. A spark is still there at 4999 ms and gone at exactly 5000 ms.
    update_hit_particles(app->beams.sparks, {20000, 3, "fff"}, {}, born + 4999ms, later);
    EXPECT_EQ(app->beams.sparks.particles.size(), 64u) << "alive just under 5 s";
    update_hit_particles(app->beams.sparks, {20000, 3, "fff"}, {}, born + 5s, later);
    EXPECT_TRUE(app->beams.sparks.particles.empty()) << "20000 ms lives 5 s";
}

}  // namespace
}  // namespace varlo
