/*
 * Checks how the move state that gets drawn is chosen and how the eye and the lightning gun model
 * follow it. Offline the view is the local player's own state; following a server it is a copy of
 * the prediction, stepped by the time not yet sent. A followed player's record or a free camera
 * can take its place. Step smoothing carries state between frames, so its tests give it a
 * reference frame first and then the frame with the step. The model tests change cvars and call
 * the update by hand.
 */
#include "varlo/view/local_view.hpp"

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "tests/varlo/players/model_folders.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;

// A step shows as a rise in z together with a timer that starts again near 0. A large
// ms_since_step stands for a step long past.
MoveState at_height(float z, float ms_since_step, bool locked = false) {
    MoveState state;
    state.origin.z = z;
    state.ms_since_step = ms_since_step;
    state.locked = locked;
    return state;
}

const Instant start = Instant{} + 10s;

TEST(StepSmoothing, AStairLowersTheEyeAndItComesBackIn200Ms) {
    StepSmoothing smoothing;
    // The last argument marks the first frame, which records the height without comparing it to
    // anything.
    update_step_smoothing(smoothing, at_height(24, 60000), start, true);
    update_step_smoothing(smoothing, at_height(40, 0), start + 8ms, false);
    // The rise of 16 units is taken off the eye in full at first and fades evenly over 200 ms:
    // after 100 ms, 16 x (1 - 0.1 / 0.2) = 8. Past 200 ms the drop stays at 0 and does not turn
    // negative.
    EXPECT_FLOAT_EQ(step_eye_drop(smoothing, start + 8ms), 16.0f);
    EXPECT_FLOAT_EQ(step_eye_drop(smoothing, start + 108ms), 8.0f);
    EXPECT_FLOAT_EQ(step_eye_drop(smoothing, start + 208ms), 0.0f);
    EXPECT_FLOAT_EQ(step_eye_drop(smoothing, start + 1s), 0.0f);
}

TEST(StepSmoothing, StepsAddUpToAtMost32) {
    StepSmoothing smoothing;
    update_step_smoothing(smoothing, at_height(0, 60000), start, true);
    update_step_smoothing(smoothing, at_height(16, 0), start + 10ms, false);
    // A frame at the same height with the timer running on is no new step and leaves the fading
    // one alone.
    update_step_smoothing(smoothing, at_height(16, 50), start + 60ms, false);
    update_step_smoothing(smoothing, at_height(34, 0), start + 110ms, false);
    // 18 + 16 x (1 - 0.1 / 0.2) = 26
    EXPECT_FLOAT_EQ(step_eye_drop(smoothing, start + 110ms), 26.0f);
    // Lets the timer run to 1, so that the 0 in the next frame is a restart again.
    update_step_smoothing(smoothing, at_height(34, 1), start + 111ms, false);
    // 2 ms later the 26 units have faded to 26 x (1 - 0.002 / 0.2) = 25.74. With the new 18 that
    // makes 43.74, which is cut to 32.
    update_step_smoothing(smoothing, at_height(52, 0), start + 112ms, false);
    EXPECT_FLOAT_EQ(step_eye_drop(smoothing, start + 112ms), 32.0f);
}

TEST(StepSmoothing, FallsJumpPadsAndBigRisesAreNoSteps) {
    struct Case {
        const char* name;
        MoveState after;
    };
    // Each case fails a different condition for a step: the timer runs on from 500 to 508, the
    // height goes down, the rise is one unit over the limit of 32, or the state is locked although
    // its rise of 16 would count.
    for (const Case& c :
         {Case{"jump pad: the step timer did not restart", at_height(20, 508)}, Case{"fall", at_height(-30, 0)},
          Case{"more than 32 units", at_height(33, 0)}, Case{"locked", at_height(16, 0, true)}}) {
        StepSmoothing smoothing;
        update_step_smoothing(smoothing, at_height(0, 500), start, true);
        update_step_smoothing(smoothing, c.after, start + 8ms, false);
        EXPECT_EQ(smoothing.last_step_up, std::nullopt) << c.name;
        EXPECT_EQ(step_eye_drop(smoothing, start + 8ms), 0.0f) << c.name;
    }
}

TEST(StepSmoothing, TheFirstFrameOnlyTakesItsReference) {
    StepSmoothing smoothing;
    // A timer at 0 looks like a fresh step, but in the first frame there is no earlier height to
    // measure it from. The height is kept for the next frame.
    update_step_smoothing(smoothing, at_height(16, 0), start, true);
    EXPECT_EQ(smoothing.last_step_up, std::nullopt);
    EXPECT_EQ(smoothing.previous_z, 16.0f);
}

TEST(StepSmoothing, ALockedViewClearsIt) {
    StepSmoothing smoothing;
    update_step_smoothing(smoothing, at_height(0, 100), start, true);
    update_step_smoothing(smoothing, at_height(16, 0), start + 8ms, false);
    ASSERT_TRUE(smoothing.last_step_up.has_value());
    // The rise of 16 with a restarted timer would be another step. Being locked both rules it out
    // and drops the step from 8 ms before, which would still lower the eye by 15.36 units.
    update_step_smoothing(smoothing, at_height(32, 0, true), start + 16ms, false);
    EXPECT_EQ(smoothing.last_step_up, std::nullopt);
    EXPECT_EQ(step_eye_drop(smoothing, start + 16ms), 0.0f);
}

class LightningModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders must be there before the client starts, because the start already loads the
        // lightning gun model, as the last check here shows.
        for (const char* name : {"gauntlet", "lightning", "railgun"}) {
            testing::write_weapon_folder(harness.data_folder(), name, false, true);
        }
        app = harness.started();
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(app->lightning_model.has_value());
    }
    void set(std::string_view name, std::string_view value) {
        set_cvar(app->console, *find_cvar(app->console, name), value);
    }
    // Counts lines equal to the whole text, while lines_starting compares the beginning only and
    // so also finds lines whose ending varies.
    std::size_t lines_saying(std::string_view text) {
        const std::vector<std::string> lines = console_lines(*app);
        return static_cast<std::size_t>(std::ranges::count(lines, text));
    }
    std::size_t lines_starting(std::string_view text) {
        const std::vector<std::string> lines = console_lines(*app);
        return static_cast<std::size_t>(
            std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(text); }));
    }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

TEST_F(LightningModel, SpacesMeanTheDefault) {
    // Loading a model makes textures, so an unchanged count shows that nothing was loaded again.
    const std::size_t textures = harness.display.textures_made;
    set("cg_lgmodel", "   ");
    update_lightning_model(*app);
    EXPECT_EQ(harness.display.textures_made, textures) << "the loaded pair already is (lightning, none)";
    EXPECT_EQ(lines_starting("lightning gun: "), 0u);
}

TEST_F(LightningModel, AnUnknownNameFallsBackOnce) {
    set("cg_lgmodel", "nosuchgun");
    update_lightning_model(*app);
    // The second call stands for the next frame: the bad name must not be tried and reported again
    // while the cvar's text is the same.
    update_lightning_model(*app);
    EXPECT_EQ(lines_starting("nosuchgun model: "), 1u) << "the loader's own line";
    EXPECT_EQ(lines_saying("lightning gun: using lightning instead"), 1u);
    EXPECT_TRUE(app->lightning_model.has_value());
}

TEST_F(LightningModel, AChangedFlashReloadsWithItsLine) {
    set("cg_lgflash", " railgun ");
    // The spaces around the name are trimmed before the lookup, as the printed line shows.
    update_lightning_model(*app);
    EXPECT_EQ(lines_saying("lightning gun: lightning, flash railgun"), 1u);
    set("cg_lgmodel", "railgun");
    set("cg_lgflash", "");
    // Both cvars changed before this call, and one reload takes in both. An empty flash name means
    // no separate flash, so the line names the model alone.
    update_lightning_model(*app);
    EXPECT_EQ(lines_saying("lightning gun: railgun"), 1u);
    EXPECT_EQ(app->lightning_model_pair, (std::pair<std::string, std::string>{"railgun", ""}));
}

TEST(LocalView, OfflineIsTheLocalPlayer) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    const MoveState view = setup_local_player(*app, UserCmd{});
    // Nothing is stepped or changed offline: the view equals the state of player 0.
    EXPECT_EQ(view, player(*app->game, 0)->move);
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

using testing::ClientHarness;

// Following a server at a frame rate above the command rate, the drawn view
// still moves every frame: the unsent time is stepped on a copy of the
// prediction, which itself stays as it was.
TEST(LocalView, FollowingAServerStepsTheUnsentTime) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    app->server_view = new_server_view(testing::playback_named("a demo"), harness.clock.now());
    MoveState flying;
    // High above the ground and moving sideways, so the distance covered depends on speed and time
    // alone.
    flying.origin = {0, 0, 500};
    flying.velocity = {300, 0, 0};
    app->server_view.prediction.state = flying;
    // Starts below 0 so that the first case, with no time pending and x still at 0, passes the
    // greater-than check.
    float previous_x = -1;
    // 10000 is not a multiple of 8000, so the view has to move by the odd 2 ms as well and not by
    // whole steps alone.
    for (std::uint32_t pending : {0u, 8000u, 10000u, 16000u}) {
        app->server_view.pending_duration_us = pending;
        const MoveState view = setup_local_player(*app, UserCmd{});
        EXPECT_GT(view.origin.x, previous_x) << pending;
        // No time may be left over in the returned state: all of the pending time has been moved.
        EXPECT_EQ(view.step_time_us, 0u);
        previous_x = view.origin.x;
    }
    EXPECT_EQ(app->server_view.prediction.state, flying);
    // 300 units a second for 16 ms is 4.8 units.
    EXPECT_NEAR(previous_x, 300.0f * 0.016f, 0.01f);
}

// The drawn player moves by the numbers the prediction moves by: the
// server's, once it sent them.
TEST(LocalView, FollowingAServerStepsByItsMoveParameters) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    app->server_view = new_server_view(testing::playback_named("a demo"), harness.clock.now());
    MoveState flying;
    flying.origin = {0, 0, 500};
    app->server_view.prediction.state = flying;
    // 40 ms pending is enough for gravity to pull the resting player visibly below 500.
    app->server_view.pending_duration_us = 40'000;
    EXPECT_LT(setup_local_player(*app, UserCmd{}).origin.z, 500) << "the cvars' gravity";
    // Copied from the cvars with gravity alone changed, so the different height can have no other
    // cause.
    MoveParams floating = move_params_from_cvars(app->game_cvars.move, app->console);
    floating.gravity = 0;
    app->server_view.server_move_params = floating;
    EXPECT_EQ(setup_local_player(*app, UserCmd{}).origin.z, 500);
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

TEST(SpectatorOverride, AFollowedRecordBecomesTheView) {
    ServerView view_of_server = new_server_view(testing::playback_named("a demo"), Instant{});
    EntityState record;
    record.origin = {1, 2, 3};
    record.velocity = {4, 5, 6};
    record.crouched = true;
    record.knife = true;
    record.weapon_state = 2;
    record.dead = true;
    view_of_server.followed_record = record;
    MoveState own;
    // The own state differs from the record on purpose: neither its origin nor its noclip may show
    // through in the view.
    own.origin = {9, 9, 9};
    own.noclip = true;
    const MoveState view = spectator_override(view_of_server, own);
    EXPECT_EQ(view.origin, record.origin);
    EXPECT_EQ(view.velocity, record.velocity);
    EXPECT_TRUE(view.crouched);
    EXPECT_FALSE(view.on_ground);
    // The knife becomes weapon 1, weapon state 2 a timer of 1, and the dead flag a locked view.
    // dropping belongs to weapon state 1, tested further down.
    EXPECT_EQ(view.weapon, 1);
    EXPECT_EQ(view.weapon_timer, 1.0f);
    EXPECT_FALSE(view.dropping);
    EXPECT_TRUE(view.locked);
    EXPECT_FALSE(view.noclip) << "every other flag is false";
    EXPECT_EQ(view.ms_since_step, 0.0f);
    record.weapon_state = 1;
    record.dead = false;
    // The record was copied into the view, so the changed one has to be assigned again.
    view_of_server.followed_record = record;
    const MoveState lowering = spectator_override(view_of_server, own);
    EXPECT_TRUE(lowering.dropping);
    EXPECT_EQ(lowering.weapon_timer, 0.0f);
    EXPECT_FALSE(lowering.locked);
}

TEST(SpectatorOverride, TheFreeFlyCameraOnlyWithASourceAndNoPlayerFollowed) {
    MoveState flying;
    flying.origin = {7, 7, 7};
    MoveState own;
    ServerView none;
    // The three values are whether the camera is active, whether it follows a player, and its own
    // move state.
    none.camera = {true, false, flying};
    EXPECT_EQ(spectator_override(none, own), own) << "no source";
    ServerView demo = new_server_view(testing::playback_named("a demo"), Instant{});
    demo.camera = {true, false, flying};
    EXPECT_EQ(spectator_override(demo, own), flying);
    demo.camera.follows_player = true;
    // A camera that follows does not fall back to its free position: while the record is absent,
    // the own state is shown.
    EXPECT_EQ(spectator_override(demo, own), own) << "following, but no record this frame";
    demo.camera = {false, false, flying};
    EXPECT_EQ(spectator_override(demo, own), own) << "camera inactive";
}

}  // namespace
}  // namespace varlo
