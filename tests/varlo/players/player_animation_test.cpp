/*
 * Checks how a player's legs and torso turn after the view and which animation each half plays,
 * using made-up inputs and clock times. A test usually sets up a state from a standing input,
 * changes that input, steps to a later time and reads the state back. Elapsed time, deadlines and
 * landings are measured against what earlier steps stored, so the order and times of the steps are
 * part of what is tested. The last test goes through the call that also creates and drops the
 * state.
 */
#include "varlo/players/player_animation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/varlo/players/scene_fixtures.hpp"

namespace varlo {
namespace {

using testing::at_ms;
using testing::standing;

// One 16 ms frame turns 16 x 0.3 = 4.8 degrees at scale 1 and 9.6 at scale 2.
constexpr float speed = 0.3f;     // degrees per millisecond
// Held fire restarts the torso animation every 50 ms at this interval.
constexpr float interval = 0.05f;  // seconds

// A fresh state at t = 0 facing yaw 0, then one 16 ms frame with `input`.
PlayerAnim one_frame(PlayerFrameInput input, PlayerAnim state) {
    // The state is a copy, so a caller can start several independent checks from the same state.
    player_swing_angles(state, input, at_ms(16), interval, speed);
    return state;
}

// The angles and the on-ground flag come from the input, so whatever a test sets before this call
// becomes the starting pose.
PlayerAnim fresh(const PlayerFrameInput& input) { return new_player_anim(input, at_ms(0)); }

TEST(WrapDegrees, IntoMinus180To180) {
    // The range includes -180 but not 180, so 180 comes out as -180. 725 loses two full turns and
    // gives 5, and -340 gains one and gives 20.
    for (const auto& [in, out] : {std::pair{0.0f, 0.0f}, std::pair{180.0f, -180.0f}, std::pair{-180.0f, -180.0f},
                                  std::pair{190.0f, -170.0f}, std::pair{-340.0f, 20.0f}, std::pair{725.0f, 5.0f}}) {
        EXPECT_FLOAT_EQ(wrap_degrees(in), out) << in;
    }
}

TEST(NewPlayerAnim, FacesTheViewAndIdles) {
    PlayerFrameInput input = standing();
    input.yaw = 33;
    // A pitch of 120 is limited to 89 before the torso takes three quarters of it, which gives
    // 66.75.
    input.pitch = 120;
    // The swing count is copied into the state, so seven earlier swings are not mistaken for a new
    // one on the first update.
    input.knife_swings = 7;
    const PlayerAnim state = new_player_anim(input, at_ms(5));
    EXPECT_EQ(state.legs_animation, 22);
    EXPECT_EQ(state.torso_animation, 11);
    EXPECT_EQ(state.legs_start, at_ms(5));
    EXPECT_EQ(state.torso_start, at_ms(5));
    EXPECT_EQ(state.last_update, at_ms(5));
    EXPECT_EQ(state.legs_lerp.animation, no_animation);
    EXPECT_FLOAT_EQ(state.legs_yaw, 33);
    EXPECT_FLOAT_EQ(state.torso_yaw, 33);
    EXPECT_FLOAT_EQ(state.torso_pitch, 89 * 0.75f);
    EXPECT_TRUE(state.was_on_ground);
    EXPECT_EQ(state.last_swings, 7);
    EXPECT_FALSE(state.attack_deadline);
    EXPECT_FALSE(state.swing_seen);
}

TEST(SwingAngles, StandingTwentyDegreesKeepsLegsTorsoOnlyWhenAlreadySwinging) {
    PlayerFrameInput input = standing();
    PlayerAnim state = fresh(input);
    // At rest, 20 degrees is below both the torso's 25 and the legs' 40, so neither starts to
    // turn.
    input.yaw = 20;
    const PlayerAnim still = one_frame(input, state);
    EXPECT_FLOAT_EQ(still.legs_yaw, 0);
    EXPECT_FLOAT_EQ(still.torso_yaw, 0);
    EXPECT_EQ(still.legs_animation, 22);

    // A swing already under way goes on below the angle needed to start one, so the torso moves
    // 4.8 degrees while the resting legs stay.
    state.torso_swinging = true;
    const PlayerAnim swinging = one_frame(input, state);
    EXPECT_FLOAT_EQ(swinging.legs_yaw, 0);
    EXPECT_FLOAT_EQ(swinging.torso_yaw, 16 * speed);  // scale 1 between 12.5 and 25
    EXPECT_TRUE(swinging.torso_swinging);
}

TEST(SwingAngles, HundredDegreesClampsTorsoNinetyBehindAtOnce) {
    PlayerFrameInput input = standing();
    const PlayerAnim state = fresh(input);
    // The swing step alone would reach 9.6 degrees. The limit of 90 behind the view pulls both
    // halves on to 100 - 90 = 10.
    input.yaw = 100;
    const PlayerAnim turned = one_frame(input, state);
    EXPECT_FLOAT_EQ(turned.torso_yaw, 10);
    EXPECT_FLOAT_EQ(turned.legs_yaw, 10);
    EXPECT_TRUE(turned.legs_swinging);
    EXPECT_EQ(turned.legs_animation, 24);  // legs turn while still swinging
}

TEST(SwingAngles, SixtyDegreesOffMovesDoubleSpeed) {
    PlayerFrameInput input = standing();
    const PlayerAnim state = fresh(input);
    // 60 is beyond the torso's 25, so the scale is 2: 2 x 16 x 0.3 = 9.6. The 50.4 degrees left
    // are within the limit of 90, so no clamp hides the step.
    input.yaw = 60;
    EXPECT_NEAR(one_frame(input, state).torso_yaw, 9.6f, 1e-4f);
}

TEST(SwingAngles, TakesTheShortWayAcrossZero) {
    PlayerFrameInput input = standing();
    input.yaw = 350;
    const PlayerAnim state = fresh(input);
    input.yaw = 10;
    // Moving makes the legs swing at an offset of 20, which would leave them at rest when
    // standing. The plain difference 10 - 350 = -340 wraps to 20, so both halves turn upwards from
    // 350 instead of back through 180.
    input.forward_move = 1;
    const PlayerAnim turned = one_frame(input, state);
    EXPECT_NEAR(turned.torso_yaw, 350 + 16 * speed, 1e-4f);  // d = 20: scale 1
    EXPECT_NEAR(turned.legs_yaw, 350 + 16 * speed, 1e-4f);    // d = 20: not below half of 40
}

TEST(SwingAngles, ReachingTheDestinationEndsTheSwing) {
    PlayerFrameInput input = standing();
    const PlayerAnim state = fresh(input);
    // Even at half speed the step would be 2.4 degrees, more than the 2 left, so the turn has to
    // stop on the destination instead of passing it.
    input.yaw = 2;
    input.forward_move = 1;
    const PlayerAnim turned = one_frame(input, state);
    EXPECT_FLOAT_EQ(turned.torso_yaw, 2);
    EXPECT_FALSE(turned.torso_swinging);
}

TEST(SwingAngles, MovementOffsetsTurnLegsAndQuarterTorso) {
    struct Case {
        std::int8_t forward, side;
        float offset;
    };
    // Plain sideways movement turns the legs by 45 and a diagonal by 22. Going backwards flips the
    // sign of the diagonal, and straight back needs no offset. The torso takes a quarter, so -45
    // gives -11.25.
    for (const Case& c : {Case{0, 1, -45}, Case{1, 1, -22}, Case{-1, 1, 22}, Case{0, -1, 45}, Case{1, -1, 22},
                          Case{-1, -1, -22}, Case{-1, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << int{c.forward} << " " << int{c.side});
        PlayerFrameInput input = standing();
        PlayerAnim state = fresh(input);
        input.forward_move = c.forward;
        input.side_move = c.side;
        // Long enough to arrive anywhere.
        player_swing_angles(state, input, at_ms(1000), interval, speed);
        EXPECT_FLOAT_EQ(state.legs_yaw, c.offset);
        EXPECT_FLOAT_EQ(state.torso_yaw, 0.25f * c.offset);
    }
}

TEST(SwingAngles, PitchFollowsAtItsOwnSpeedAndClamp) {
    PlayerFrameInput input = standing();
    const PlayerAnim state = fresh(input);
    // The pitch aims at three quarters of the view: 60 gives 45. A 3.2 degree step would leave it
    // 41.8 behind, so the clamp decides and gives 45 - 30 = 15.
    input.pitch = 60;  // destination 45: clamped to 30 behind
    const PlayerAnim pitched = one_frame(input, state);
    EXPECT_FLOAT_EQ(pitched.torso_pitch, 15);
    input.pitch = 16;  // destination 12, d 12 < 15: no swing from rest
    EXPECT_FLOAT_EQ(one_frame(input, state).torso_pitch, 0);
    input.pitch = 24;  // destination 18 > 15: 2 x 16 x 0.1 = 3.2, the swing speed plays no part
    EXPECT_NEAR(one_frame(input, state).torso_pitch, 3.2f, 1e-5f);
}

TEST(SwingAngles, TimeGoingBackMovesNothing) {
    PlayerFrameInput input = standing();
    PlayerAnim state = new_player_anim(input, at_ms(100));
    input.yaw = 60;
    // The clock steps from 100 back to 50, which must not turn anything by a negative time. The
    // earlier time is still stored, so the next frame is measured from 50.
    player_swing_angles(state, input, at_ms(50), interval, speed);
    EXPECT_FLOAT_EQ(state.torso_yaw, 0);
    EXPECT_EQ(state.last_update, at_ms(50));
}

TEST(LegsAnimation, LandHoldsAtLeast130MsThenRuns) {
    PlayerFrameInput input = standing();
    // Set before the state is made, so that it starts in the air and the next update on the ground
    // counts as a landing.
    input.on_ground = false;
    PlayerAnim state = fresh(input);
    input.on_ground = true;
    input.forward_move = 1;
    player_swing_angles(state, input, at_ms(10), interval, speed);
    EXPECT_EQ(state.legs_animation, 19);
    EXPECT_EQ(state.legs_start, at_ms(10));
    // The landing began at 10, so its 130 ms end at 140: 139 still shows it, and 140 lets the run
    // begin.
    player_swing_angles(state, input, at_ms(139), interval, speed);
    EXPECT_EQ(state.legs_animation, 19);
    player_swing_angles(state, input, at_ms(140), interval, speed);
    EXPECT_EQ(state.legs_animation, 15);
    EXPECT_EQ(state.legs_start, at_ms(140));
}

TEST(LegsAnimation, BackwardsTakeOffThenLanding) {
    PlayerFrameInput input = standing();
    PlayerAnim state = fresh(input);
    input.on_ground = false;
    // The direction at take-off picks the jump: 20 when moving backwards, 18 otherwise.
    input.forward_move = -1;
    player_swing_angles(state, input, at_ms(10), interval, speed);
    EXPECT_EQ(state.legs_animation, 20);
    input.forward_move = 1;  // in the air both times: kept
    player_swing_angles(state, input, at_ms(20), interval, speed);
    EXPECT_EQ(state.legs_animation, 20);
    // The landing matches the jump and not the present movement: 20 is followed by 21 although the
    // player now moves forwards, and 18 is followed by 19.
    input.on_ground = true;
    player_swing_angles(state, input, at_ms(30), interval, speed);
    EXPECT_EQ(state.legs_animation, 21);

    // A jump from standing still, with no forward movement, uses the forwards pair.
    PlayerFrameInput forward = standing();
    PlayerAnim jumper = fresh(forward);
    forward.on_ground = false;
    player_swing_angles(jumper, forward, at_ms(10), interval, speed);
    EXPECT_EQ(jumper.legs_animation, 18);
    forward.on_ground = true;
    player_swing_angles(jumper, forward, at_ms(20), interval, speed);
    EXPECT_EQ(jumper.legs_animation, 19);
}

TEST(LegsAnimation, OnTheGroundChoices) {
    struct Case {
        bool crouched;
        std::int8_t forward, side;
        std::uint8_t legs;
    };
    // Crouching is decided first, with 13 moving and 23 still. Upright, going backwards gives 16,
    // other movement gives 15, sideways alone included, and standing still gives 22.
    for (const Case& c : {Case{true, 1, 0, 13}, Case{true, 0, 0, 23}, Case{false, -1, 0, 16}, Case{false, 0, 1, 15},
                          Case{false, 1, 0, 15}, Case{false, 0, 0, 22}}) {
        SCOPED_TRACE(::testing::Message() << c.crouched << int{c.forward} << int{c.side});
        PlayerFrameInput input = standing();
        input.crouched = c.crouched;
        input.forward_move = c.forward;
        input.side_move = c.side;
        EXPECT_EQ(one_frame(input, fresh(input)).legs_animation, c.legs);
    }
}

TEST(TorsoAnimation, FireHeldRestartsEveryIntervalAtMostOncePerUpdate) {
    // 4 ms does not divide the 50 ms interval and 50 ms equals it, so restarts are tried both
    // between frames and exactly on them.
    for (const int frame_ms : {4, 50}) {
        SCOPED_TRACE(frame_ms);
        PlayerFrameInput input = standing();
        input.firing = true;
        PlayerAnim state = fresh(input);
        std::uint32_t restarts_before = 0;
        std::vector<int> restart_times;
        for (int t = 0; t <= 1000; t += frame_ms) {
            player_swing_angles(state, input, at_ms(t), interval, speed);
            EXPECT_EQ(state.torso_animation, 7);
            // This holds for the first update at 0 too, where the start of firing counts as one
            // restart.
            EXPECT_LE(state.restart_counter - restarts_before, 1u);
            if (state.restart_counter != restarts_before) restart_times.push_back(t);
            restarts_before = state.restart_counter;
        }
        std::vector<int> expected;
        // A restart falls on the first frame at or after each multiple of 50: with 4 ms frames, 50
        // is seen at 52 and 100 at 100. Counting from the frame instead of the deadline would
        // drift, with 52 leading to 102 and so to frame 104.
        for (int t = 0; t <= 1000; t += 50) expected.push_back(t + (frame_ms == 4 && t % 4 != 0 ? 4 - t % 4 : 0));
        EXPECT_EQ(restart_times, expected);
    }
}

TEST(TorsoAnimation, LateFrameRestartsOnceAndCountsFromNow) {
    PlayerFrameInput input = standing();
    input.firing = true;
    PlayerAnim state = fresh(input);
    player_swing_angles(state, input, at_ms(0), 0.01f, speed);
    EXPECT_EQ(state.restart_counter, 1u);
    EXPECT_EQ(state.attack_deadline, at_ms(10));
    // The deadline of 10 has passed, and the next one is 10 + 10 = 20, not 15 + 10 = 25, so a
    // slightly late frame does not slow the rate.
    player_swing_angles(state, input, at_ms(15), 0.01f, speed);  // before the next one at 20
    EXPECT_EQ(state.restart_counter, 2u);
    EXPECT_EQ(state.attack_deadline, at_ms(20));
    // Here 20 + 10 = 30 is past as well, so the next deadline is taken from now: 70 + 10 = 80. The
    // missed intervals are dropped instead of being played one after another.
    player_swing_angles(state, input, at_ms(70), 0.01f, speed);  // five intervals late
    EXPECT_EQ(state.restart_counter, 3u);
    EXPECT_EQ(state.attack_deadline, at_ms(80));
    player_swing_angles(state, input, at_ms(75), 0.01f, speed);
    EXPECT_EQ(state.restart_counter, 3u);
    // The deadline of 80 still stands at 76, so the shorter interval does not bring the restart
    // forward.
    player_swing_angles(state, input, at_ms(76), 0.0f, speed);  // an interval below 1 ms counts as 1 ms
    EXPECT_EQ(state.restart_counter, 3u);
}

TEST(TorsoAnimation, HugeOrOddIntervalsStayInRange) {
    // Converting a float that is too large, infinite or not a number to an integer is undefined in
    // C++, so the interval must be bounded before it becomes a time. The deadline has to land
    // after now and at most a day ahead.
    for (const float seconds : {1e30f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        SCOPED_TRACE(seconds);
        PlayerFrameInput input = standing();
        input.firing = true;
        PlayerAnim state = fresh(input);
        player_swing_angles(state, input, at_ms(0), seconds, speed);
        ASSERT_TRUE(state.attack_deadline);
        EXPECT_GT(*state.attack_deadline, at_ms(0));
        EXPECT_LE(*state.attack_deadline, at_ms(0) + std::chrono::hours(24));
    }
}

TEST(TorsoAnimation, WeaponSwitchPhasesClearTheDeadline) {
    PlayerFrameInput input = standing();
    input.firing = true;
    PlayerAnim state = fresh(input);
    player_swing_angles(state, input, at_ms(0), interval, speed);
    ASSERT_TRUE(state.attack_deadline);
    // Fire is still held, yet the switch takes over the torso: phase 1 plays 9 and phase 2 plays
    // 10, and neither leaves a firing deadline behind.
    input.switch_phase = 1;
    player_swing_angles(state, input, at_ms(10), interval, speed);
    EXPECT_EQ(state.torso_animation, 9);
    EXPECT_EQ(state.torso_start, at_ms(10));
    EXPECT_FALSE(state.attack_deadline);
    input.switch_phase = 2;
    player_swing_angles(state, input, at_ms(20), interval, speed);
    EXPECT_EQ(state.torso_animation, 10);
    EXPECT_FALSE(state.attack_deadline);
}

TEST(TorsoAnimation, KnifeSwingRestartsOnlyOnTheSwingItself) {
    PlayerFrameInput input = standing();
    // The knife has its own torso idle, 12, where the state starts with 11.
    input.weapon = weapon_knife;
    PlayerAnim state = fresh(input);
    player_swing_angles(state, input, at_ms(0), interval, speed);
    EXPECT_EQ(state.torso_animation, 12);
    // A swing is noticed by the count differing from the one stored in the state, not by the fire
    // input.
    input.knife_swings = 1;
    player_swing_angles(state, input, at_ms(100), interval, speed);
    EXPECT_EQ(state.torso_animation, 8);
    EXPECT_EQ(state.swing_seen, at_ms(100));
    EXPECT_EQ(state.restart_counter, 1u);
    // The count is unchanged, so animation 8 plays on without another restart.
    player_swing_angles(state, input, at_ms(200), interval, speed);
    EXPECT_EQ(state.restart_counter, 1u);
    EXPECT_EQ(state.torso_animation, 8);
    EXPECT_EQ(state.legs_animation, 22);  // swinging is not standing still, yet the legs idle
    // The swing was seen at 100, so 500 is exactly 400 ms later and already returns to the knife's
    // idle.
    player_swing_angles(state, input, at_ms(500), interval, speed);  // 400 ms on
    EXPECT_EQ(state.torso_animation, 12);
}

TEST(UpdatePlayerAnimation, DeadResetsAliveSetsUpAgain) {
    std::optional<PlayerAnim> own;
    PlayerFrameInput input = standing();
    input.position = {1, 2, 3};
    input.yaw = 40;
    // The optional is empty, so this call sets up the state facing the view at 40, and no turning
    // is needed.
    std::optional<OwnBody> body = update_player_animation(own, input, at_ms(0), interval, speed);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->position, (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(body->legs_yaw, 40);
    ASSERT_TRUE(own);
    input.yaw = 140;
    // The view is now 100 degrees away from the legs, so the limit puts them at 140 - 90 = 50.
    body = update_player_animation(own, input, at_ms(16), interval, speed);
    EXPECT_FLOAT_EQ(body->legs_yaw, 50);  // clamped 90 behind

    input.dead = true;
    // A dead player yields no body, and the stored state is dropped with it.
    EXPECT_FALSE(update_player_animation(own, input, at_ms(32), interval, speed));
    EXPECT_FALSE(own);
    input.dead = false;
    // The new state faces -70 at once. Had the old one been kept at 50, the legs would be 120
    // degrees off and the limit would bring them just to 20.
    input.yaw = -70;
    body = update_player_animation(own, input, at_ms(48), interval, speed);
    ASSERT_TRUE(own);
    EXPECT_FLOAT_EQ(body->legs_yaw, -70);
    EXPECT_EQ(own->legs_start, at_ms(48));
}

}  // namespace
}  // namespace varlo
