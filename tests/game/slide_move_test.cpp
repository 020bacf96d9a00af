/*
 * Checks how a player's box collides and moves: clipping, jump speed, the ground trace, slide
 * moves, slopes, steps, walls and corners. The tests build small worlds out of brushes, place a
 * MoveState in them and call the pmove functions directly or through walk(), which chains them as
 * a movement step does but adds no acceleration or friction. The state is the sole link between
 * the calls, so the on_ground flag and ground_normal left by one ground trace steer the next move.
 * Many expected heights and distances include the eighth of a unit at which a trace stops short of
 * a surface.
 */
#include "game/slide_move.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "world/float_math.hpp"

namespace varlo {
namespace {

// Registering comes first, since the parameters are read from the cvars it returns. The console is
// local to this call and the result is returned by value, so a test can change its copy freely.
MoveParams default_params() {
    Console console{"/nonexistent-varlo-cfg"};
    return move_params_from_cvars(register_move_cvars(console), console);
}

// Brushes keep the order in which they are passed; SlopeWorld relies on that to find its ramp at
// index 1.
World world_of(std::vector<Brush> brushes) {
    std::expected<World, MapError> world = World::build("test", std::move(brushes), {}, {}, {}, {});
    EXPECT_TRUE(world);
    return std::move(*world);
}

// The top is at z = 0 and the box reaches 24 below its origin, so a standing player rests at z =
// 24.125.
Brush floor_brush() { return Brush::from_box({-1024, -1024, -64}, {1024, 1024, 0}); }

// A brush bounded by one slanted plane and the six sides of a box.
Brush slanted_brush(const Vec3& normal, float distance, const Vec3& mins, const Vec3& maxs) {
    // Each plane is an outward normal and its distance along that normal, which is why the three
    // lower sides negate mins. The slanted plane has to stay first, because SlopeWorld::normal()
    // reads planes[0].
    return Brush::from_planes({{normal, distance},
                               {{1, 0, 0}, maxs.x},
                               {{-1, 0, 0}, -mins.x},
                               {{0, 1, 0}, maxs.y},
                               {{0, -1, 0}, -mins.y},
                               {{0, 0, 1}, maxs.z},
                               {{0, 0, -1}, -mins.z}});
}

float radians_of(float degrees) { return degrees * 0.017453292f; }

// A ramp rising along +x from height 0 at x = 0, up to x = 400.
Brush ramp(float degrees) {
    const float a = radians_of(degrees);
    // The plane goes through the origin, so its height at x is x * tan(a): at 45 degrees, 100 at x
    // = 100 and 400 at the far end, well under the box top of 1000 that would otherwise cut it
    // flat.
    const Vec3 normal{-sin_f32(a), 0, cos_f32(a)};
    return slanted_brush(normal, 0, {0, -400, -64}, {400, 400, 1000});
}

// The origin of a standing box whose lowest corner hangs `gap` above the ramp
// at x, straight up.
Vec3 above_ramp(float degrees, float x, float gap) {
    const float a = radians_of(degrees);
    // On a ramp rising along +x the front lower edge, 15 ahead of the origin, touches first. At 45
    // degrees with x = 100 and a gap of 0.2 this gives 115 + 24 + 0.2 = 139.2.
    return {x, 0, (x + 15) * (sin_f32(a) / cos_f32(a)) + 24 + gap};
}

// The collision half of a movement step: a ground move on the ground; in the
// air the velocity turned along any plane below, then a move with gravity.
void walk(MoveState& state, const World& world, const MoveParams& params, int steps) {
    for (int i = 0; i < steps; ++i) {
        // Counted up before the move, so a step taken during it leaves exactly 0 behind when the
        // call returns. The Step tests look for that 0.
        state.ms_since_step = std::min(state.ms_since_step + move_dt_ms, ms_counter_cap);
        pmove_ground_trace(state, world);
        if (state.on_ground) {
            pmove_clip_slide(state, world, params, move_dt);
        } else {
            // A normal without on_ground means a plane too steep to stand on. Turning the velocity
            // along it makes the box slide down instead of pushing into it; a zero normal means
            // there is no plane.
            if (state.ground_normal != Vec3{}) state.velocity = clip_velocity(state.velocity, state.ground_normal);
            pmove_step_slide_move(state, world, params, move_dt, true);
        }
        // Traced again after the move, so that the caller sees whether the player ended on the
        // ground, and a landing is snapped to the floor.
        pmove_ground_trace(state, world);
    }
}

// The state starts airborne at 24.2, within the quarter unit the trace reaches, so the trace lands
// it and lowers it to 24.125. The floor must be at height 0 under the given point.
MoveState standing_on_floor(const World& world, float x, float y) {
    MoveState state;
    state.origin = {x, y, 24.2f};
    pmove_ground_trace(state, world);
    EXPECT_TRUE(state.on_ground);
    return state;
}

// Clip and jump speed.

TEST(ClipVelocity, PushesOffThePlaneByAThousandth) {
    // Speed into the plane is removed 1.001 times over: -100 + 100.1 = 0.1. Speed away from it is
    // divided by 1.001 first, which leaves 100 - 99.9 = 0.1. Both results point slightly off the
    // plane, and a velocity along it is unchanged.
    const Vec3 up{0, 0, 1};
    const Vec3 into = clip_velocity({30, 0, -100}, up);
    EXPECT_EQ(into.x, 30);
    EXPECT_NEAR(into.z, 0.1f, 1e-5f);
    const Vec3 away = clip_velocity({0, 0, 100}, up);
    EXPECT_NEAR(away.z, 100 - 100 / 1.001f, 1e-5f);
    EXPECT_GT(away.z, 0);
    EXPECT_EQ(clip_velocity({5, 6, 0}, up), (Vec3{5, 6, 0}));
}

// A time of 60000 ms lies far outside both bonus windows, so a case can test one bonus without the
// other. The three switches are copied into the parameters.
struct JumpCase {
    const char* name;
    float ms_since_jump;
    float ms_since_step;
    bool crouched;
    bool chain_jump;
    bool step_jump;
    bool crouch_step_jump;
    float expected;
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class JumpSpeed : public ::testing::TestWithParam<JumpCase> {};

TEST_P(JumpSpeed, AddsTheChainAndStepBonuses) {
    const JumpCase& c = GetParam();
    MoveParams params = default_params();
    params.chain_jump = c.chain_jump;
    params.step_jump = c.step_jump;
    params.crouch_step_jump = c.crouch_step_jump;
    MoveState state;
    state.ms_since_jump = c.ms_since_jump;
    state.ms_since_step = c.ms_since_step;
    state.crouched = c.crouched;
    EXPECT_FLOAT_EQ(jump_speed(state, params, params.jump_velocity), c.expected);
}

// The chain bonus shrinks with time as 110 * (1 - ms / 500): 88 at 100 ms, 66 at 200 ms, which
// gives 341, and nothing below 100 or from 500 on. The step bonus is a flat 48 below 50 ms. Both
// add to the base of 275, and crouch_step_jump matters only to a crouched player.
INSTANTIATE_TEST_SUITE_P(
    Jumps, JumpSpeed,
    ::testing::Values(JumpCase{"chain_after_200ms", 200, 60000, false, true, false, true, 341},
                      JumpCase{"chain_at_its_earliest", 100, 60000, false, true, false, true, 275 + 0.8f * 110},
                      JumpCase{"chain_too_soon", 99, 60000, false, true, false, true, 275},
                      JumpCase{"chain_window_over", 500, 60000, false, true, false, true, 275},
                      JumpCase{"chain_off", 200, 60000, false, false, false, true, 275},
                      JumpCase{"step_bonus", 60000, 49, false, true, true, true, 275 + 48},
                      JumpCase{"step_too_long_ago", 60000, 50, false, true, true, true, 275},
                      JumpCase{"step_off", 60000, 0, false, true, false, true, 275},
                      JumpCase{"step_crouched", 60000, 0, true, true, true, true, 275 + 48},
                      JumpCase{"step_crouched_not_allowed", 60000, 0, true, true, true, false, 275},
                      JumpCase{"step_standing_always", 60000, 0, false, true, true, false, 275 + 48},
                      JumpCase{"chain_and_step", 200, 10, false, true, true, true, 341 + 48}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(JumpVelocity, StartsAJumpAndSpendsThePress) {
    const MoveParams params = default_params();
    MoveState state;
    state.velocity = {100, 50, -3};
    state.on_ground = true;
    state.ground_normal = {0, 0, 1};
    // The chain bonus has to be worked out from this 200 before the counter goes back to 0: 275 +
    // 66 = 341. That speed replaces the falling speed of -3 and is not added to it.
    state.ms_since_jump = 200;
    state.slide_left_ms = 300;
    state.ms_since_jump_press = 0;
    pmove_jump_velocity(state, params, params.jump_velocity);
    EXPECT_EQ(state.velocity, (Vec3{100, 50, 341}));
    EXPECT_FALSE(state.on_ground);
    EXPECT_EQ(state.ground_normal, Vec3{});
    EXPECT_EQ(state.ms_since_jump, 0);
    EXPECT_EQ(state.slide_left_ms, 0);
    // A press set back to 60000 ms ago reads as long past, so the same press cannot start a second
    // jump.
    EXPECT_EQ(state.ms_since_jump_press, 60000);
}

// Ground trace.

class FlatGround : public ::testing::Test {
protected:
    World world = world_of({floor_brush()});
    MoveParams params = default_params();
};

TEST_F(FlatGround, LandingSnapsOntoTheFloorAndEndsTheFall) {
    MoveState state;
    state.origin = {10, 20, 24.2f};
    state.velocity = {100, 0, -400};
    // Traced before the call, because landing moves the origin. The snap must end exactly where
    // this quarter-unit trace does.
    const TraceResult below =
        world.trace(state.origin, state.origin - Vec3{0, 0, 0.25f}, player_mins, player_maxs_standing);
    pmove_ground_trace(state, world);
    EXPECT_TRUE(state.on_ground);
    EXPECT_EQ(state.ground_normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(state.origin, below.end);
    EXPECT_NEAR(state.origin.z, 24.125f, 1e-4f);
    // Landing takes out the speed into the floor exactly. The thousandth of clip_velocity would
    // have left 0.4 upwards here.
    EXPECT_EQ(state.velocity, (Vec3{100, 0, 0}));
}

// The same start as the landing test except for on_ground. Being on the ground already, the player
// keeps both its height and its downward speed.
TEST_F(FlatGround, AStandingPlayerIsNotSnapped) {
    MoveState state;
    state.origin = {10, 20, 24.2f};
    state.velocity = {100, 0, -400};
    state.on_ground = true;
    pmove_ground_trace(state, world);
    EXPECT_TRUE(state.on_ground);
    EXPECT_EQ(state.origin, (Vec3{10, 20, 24.2f}));
    EXPECT_EQ(state.velocity, (Vec3{100, 0, -400}));
}

TEST_F(FlatGround, ACrouchedBoxFindsTheSameFloor) {
    MoveState state;
    state.crouched = true;
    state.origin = {0, 0, 24.2f};
    pmove_ground_trace(state, world);
    EXPECT_TRUE(state.on_ground);
}

// The trace ends at 24.25, still above the resting height of 24.125. The ground fields are set
// beforehand to show that the call clears them.
TEST_F(FlatGround, NothingWithinAQuarterUnitMeansAirborne) {
    MoveState state;
    state.origin = {0, 0, 24.5f};
    state.on_ground = true;
    state.ground_normal = {0, 0, 1};
    pmove_ground_trace(state, world);
    EXPECT_FALSE(state.on_ground);
    EXPECT_EQ(state.ground_normal, Vec3{});
    EXPECT_EQ(state.origin, (Vec3{0, 0, 24.5f}));
}

// At z = 10 the underside is 14 units inside the floor. A trace that starts in solid gives no
// usable plane, so the ground is dropped and the origin is left alone.
TEST_F(FlatGround, ABoxStuckInTheFloorIsAirborne) {
    MoveState state;
    state.origin = {0, 0, 10};
    state.on_ground = true;
    pmove_ground_trace(state, world);
    EXPECT_FALSE(state.on_ground);
    EXPECT_EQ(state.ground_normal, Vec3{});
    EXPECT_EQ(state.origin, (Vec3{0, 0, 10}));
}

// The limit itself still counts as grounded: 10 stays, 10.5 leaves. Without it the trace would
// pull a player who has just jumped back onto the floor.
TEST_F(FlatGround, RisingFasterThanTenUnitsLeavesTheGround) {
    MoveState rising;
    rising.origin = {0, 0, 24.2f};
    rising.velocity = {0, 0, 10.5f};
    pmove_ground_trace(rising, world);
    EXPECT_FALSE(rising.on_ground);
    EXPECT_EQ(rising.ground_normal, Vec3{});

    MoveState slow;
    slow.origin = {0, 0, 24.2f};
    slow.velocity = {0, 0, 10};
    pmove_ground_trace(slow, world);
    EXPECT_TRUE(slow.on_ground);
    EXPECT_EQ(slow.velocity, (Vec3{0, 0, 10}));  // nothing into the plane to remove
}

// Slide moves in the open and when stuck.

TEST_F(FlatGround, AFreeFallMovesWithTheMeanSpeedAndEndsWithTheFinalOne) {
    // One step of 0.004 s under 800 changes the speed from 0 to -3.2. The box moves with the mean,
    // -1.6, and so falls 0.0064. A result of false means nothing was hit.
    MoveState state;
    state.origin = {0, 0, 500};
    state.velocity = {100, 0, 0};
    EXPECT_FALSE(pmove_slide_move(state, world, 800, move_dt, true));
    EXPECT_EQ(state.velocity, (Vec3{100, 0, -3.2f}));
    EXPECT_EQ(state.origin, (Vec3{0.4f, 0, 500 + -1.6f * move_dt}));
}

// The move reports a hit and gives up, but clears the vertical speed so that gravity does not pile
// up while the box is stuck. The horizontal speed stays.
TEST_F(FlatGround, AStuckBoxKeepsItsPlaceAndLosesItsVerticalSpeed) {
    MoveState state;
    state.origin = {0, 0, 10};
    state.velocity = {100, 50, 70};
    EXPECT_TRUE(pmove_slide_move(state, world, 800, move_dt, true));
    EXPECT_EQ(state.origin, (Vec3{0, 0, 10}));
    EXPECT_EQ(state.velocity, (Vec3{100, 50, 0}));
}

TEST_F(FlatGround, APlaneMetAgainNudgesTheVelocityOffIt) {
    MoveState state = standing_on_floor(world, 0, 0);
    const Vec3 origin = state.origin;
    state.velocity = {100, 0, -50};
    // The floor is the first clip plane; each of the four traces meets it at
    // once and adds its normal.
    EXPECT_TRUE(pmove_slide_move(state, world, 800, move_dt, false));
    // Four nudges of one unit make -50 into -46, still pointing into the floor. That is why even
    // the 100 along x moves nothing. Gravity is off, so the 800 has no effect.
    EXPECT_EQ(state.velocity, (Vec3{100, 0, -46}));
    EXPECT_EQ(state.origin, origin);
}

TEST_F(FlatGround, AGroundMoveWithoutHorizontalSpeedMovesNothing) {
    MoveState state = standing_on_floor(world, 0, 0);
    const Vec3 origin = state.origin;
    state.velocity = {0, 0, -5};
    pmove_clip_slide(state, world, params, move_dt);
    EXPECT_EQ(state.origin, origin);
}

// 100 steps of 0.004 s at 320 cover 128 units. The step counter goes from 100 to 500 at 4 ms a
// step; had a step-up been taken, it would have restarted from 0.
TEST_F(FlatGround, WalkingCoversSpeedTimesTime) {
    MoveState state = standing_on_floor(world, 0, 0);
    state.velocity = {320, 0, 0};
    state.ms_since_step = 100;
    walk(state, world, params, 100);
    EXPECT_NEAR(state.origin.x, 128, 1e-3f);
    EXPECT_EQ(state.velocity, (Vec3{320, 0, 0}));
    EXPECT_TRUE(state.on_ground);
    EXPECT_EQ(state.ms_since_step, 500);  // never stepped
}

// Slopes.

struct SlopeCase {
    const char* name;
    float degrees;
    bool walkable;
};

void PrintTo(const SlopeCase& c, std::ostream* os) { *os << c.name; }

struct SlopeWorld {
    // Must stay declared before `world`: members are initialized in this order, and the ramp is
    // built from the angle.
    float degrees;
    World world = world_of({floor_brush(), ramp(degrees)});
    MoveParams params = default_params();

    // Taken from the built brush instead of being computed again, so tests can compare normals
    // exactly.
    Vec3 normal() const { return world.brushes[1].planes[0].normal; }
    MoveState placed() const {
        MoveState state;
        // A gap of 0.2 keeps the box out of the ramp but within the quarter unit of the ground
        // trace.
        state.origin = above_ramp(degrees, 100, 0.2f);
        return state;
    }
};

class Slope : public ::testing::TestWithParam<SlopeCase> {
protected:
    SlopeWorld slope{GetParam().degrees};
};

// Standing needs a normal with z of at least 0.7. The cosine of 45 degrees is 0.707 and that of 46
// degrees is 0.695, so the two cases lie on either side.
TEST_P(Slope, IsWalkableUpTo45Degrees) {
    MoveState state = slope.placed();
    EXPECT_FALSE(slope.world.trace(state.origin, state.origin, player_mins, player_maxs_standing).start_solid);
    pmove_ground_trace(state, slope.world);
    EXPECT_EQ(state.on_ground, GetParam().walkable);
    EXPECT_EQ(state.ground_normal, slope.normal());  // set either way, for the air move to clip against
    EXPECT_EQ(state.ground_normal.z >= 0.7f, GetParam().walkable) << state.ground_normal.z;
}

// What counts is the speed along the plane's normal, not the vertical speed. Leaving clears the
// normal on the steep slope too, so the next air move is not turned along it.
TEST_P(Slope, RisingOffThePlaneFasterThanTenLeavesIt) {
    MoveState state = slope.placed();
    state.velocity = {0, 0, 20};  // 14 units a second off the plane
    pmove_ground_trace(state, slope.world);
    EXPECT_FALSE(state.on_ground);
    EXPECT_EQ(state.ground_normal, Vec3{});
}

// The horizontal 300 is turned up the slope without losing length. 50 steps take 0.2 s, so 60
// units along the slope, about 42 across and 42 up.
TEST(Slopes, WalkingUpA45DegreeSlopeKeepsTheSpeed) {
    const SlopeWorld slope{45};
    MoveState state = slope.placed();
    pmove_ground_trace(state, slope.world);
    state.velocity = {300, 0, 0};
    const Vec3 start = state.origin;
    walk(state, slope.world, slope.params, 50);
    EXPECT_TRUE(state.on_ground);
    EXPECT_NEAR(length(state.velocity), 300, 0.01f);
    // Along the slope: as far up as across.
    EXPECT_GT(state.origin.x - start.x, 40);
    EXPECT_NEAR(state.origin.z - start.z, state.origin.x - start.x, 0.5f);
}

// Each step has to leave the box airborne yet near enough to find the plane again. Losing the
// normal for one step would turn the slide into a fall.
TEST(Slopes, A46DegreeSlopeIsSlidDownUnderGravity) {
    const SlopeWorld slope{46};
    MoveState state = slope.placed();
    float last_x = state.origin.x;
    for (int i = 0; i < 50; ++i) {
        walk(state, slope.world, slope.params, 1);
        EXPECT_FALSE(state.on_ground);
        EXPECT_EQ(state.ground_normal, slope.normal()) << i;  // kept against the plane
        EXPECT_LT(state.origin.x, last_x) << i;
        last_x = state.origin.x;
    }
    EXPECT_LT(state.velocity.z, -50);
    EXPECT_LT(state.velocity.x, -50);
}

// Walking off a flat floor into a gentle ramp: a ramp whose normal is within
// a dot product of 0.99 of the floor's counts as the floor met again and only
// lifts the velocity by its normal; a steeper one turns the velocity along it.
struct RampEntryCase {
    const char* name;
    float degrees;
    bool same_plane;
};

void PrintTo(const RampEntryCase& c, std::ostream* os) { *os << c.name; }

class RampEntry : public ::testing::TestWithParam<RampEntryCase> {};

TEST_P(RampEntry, ANearlyParallelPlaneCountsAsTheFloorAgain) {
    const SlopeWorld slope{GetParam().degrees};
    const Vec3 n = slope.normal();
    // The front of the box is at x = -0.1, just before the ramp begins at 0. One step at 320
    // covers 1.28 units, so it meets the ramp within this single move.
    MoveState state = standing_on_floor(slope.world, -15.1f, 0);
    ASSERT_EQ(state.ground_normal, (Vec3{0, 0, 1}));
    // Confirms that the angles lie on the intended sides of 0.99: the cosine is about 0.9903 at 8
    // degrees and 0.9898 at 8.2.
    ASSERT_EQ(dot(n, state.ground_normal) > 0.99f, GetParam().same_plane) << dot(n, state.ground_normal);
    state.velocity = {320, 0, 0};
    EXPECT_TRUE(pmove_slide_move(state, slope.world, 800, move_dt, false));
    // The velocity starts with no z, so dividing the final z by the normal's z gives the number of
    // nudges. The move makes at most four traces, hence 1 to 4.
    if (GetParam().same_plane) {
        // The start velocity plus the normal once per trace that met the ramp.
        const float times = std::round(state.velocity.z / n.z);
        EXPECT_GE(times, 1);
        EXPECT_LE(times, 4);
        EXPECT_NEAR(state.velocity.x, 320 + times * n.x, 1e-3f);
        EXPECT_NEAR(state.velocity.z, times * n.z, 1e-4f);
    } else {
        // Turned along the ramp, off it by the overclip only.
        EXPECT_GT(state.velocity.z, 40);
        EXPECT_GE(dot(state.velocity, n), 0);
        EXPECT_LT(dot(state.velocity, n), 0.1f);
    }
    EXPECT_EQ(state.velocity.y, 0);
}

INSTANTIATE_TEST_SUITE_P(Slopes, RampEntry,
                         ::testing::Values(RampEntryCase{"degrees_8_0", 8.0f, true},
                                           RampEntryCase{"degrees_8_2", 8.2f, false}),
                         [](const auto& item) { return std::string(item.param.name); });

INSTANTIATE_TEST_SUITE_P(Slopes, Slope,
                         ::testing::Values(SlopeCase{"degrees_45", 45, true}, SlopeCase{"degrees_46", 46, false}),
                         [](const auto& item) { return std::string(item.param.name); });

// Steps.

struct StepCase {
    const char* name;
    float height;
    bool climbs;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class Step : public ::testing::TestWithParam<StepCase> {};

// 22 units can be climbed and 23 cannot. At 320 the player has time for 128 units in 100 steps,
// enough to reach the ledge at 64 and go on past x = 100.
TEST_P(Step, IsWalkedUpUpToTheStepHeight) {
    const float height = GetParam().height;
    const World world = world_of({floor_brush(), Brush::from_box({64, -512, 0}, {512, 512, height})});
    const MoveParams params = default_params();
    MoveState state = standing_on_floor(world, 0, 0);
    state.velocity = {320, 0, 0};
    // Holds the index of the step-up, or -1 before there is one. A second zero of the counter
    // would mean the same ledge was climbed twice.
    int stepped_at = -1;
    for (int i = 0; i < 100; ++i) {
        walk(state, world, params, 1);
        if (state.ms_since_step == 0) {
            EXPECT_EQ(stepped_at, -1) << "stepped twice";
            stepped_at = i;
        }
    }
    EXPECT_TRUE(state.on_ground);
    if (GetParam().climbs) {
        EXPECT_GE(stepped_at, 0);
        EXPECT_NEAR(state.origin.z, height + 24.125f, 1e-3f);
        EXPECT_GT(state.origin.x, 100);
        EXPECT_NEAR(state.velocity.x, 320, 1e-3f);
    } else {
        EXPECT_EQ(stepped_at, -1);
        EXPECT_NEAR(state.origin.z, 24.125f, 1e-3f);
        // Blocked, and eased back a little by each step's overclip.
        EXPECT_NEAR(state.origin.x, 64 - 15 - 0.125f, 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, Step,
                         ::testing::Values(StepCase{"units_16", 16, true}, StepCase{"units_22", 22, true},
                                           StepCase{"units_23", 23, false}),
                         [](const auto& item) { return std::string(item.param.name); });

// Heights are of the box's underside, so ledge - bottom is the rise to climb: 45 - 30 = 15, or
// 51.8 - 30 = 21.8 just within reach. With bottom at 30 the floor is out of reach, with 10 it is
// not.
struct AirStepCase {
    const char* name;
    bool air_steps;
    float bottom;  // height of the box's bottom above the floor
    float ledge;   // height of the ledge's top
    bool steps;
    float floor_degrees = 0;  // the floor falls away towards the ledge at this slope
};

// The floor below a player starting at x = 48: flat at height 0, or sloping
// down towards +x from height 0 under the box's back edge, so the box moving
// +x rises away from it.
Brush air_step_floor(float degrees) {
    if (degrees == 0) return floor_brush();
    const float a = radians_of(degrees);
    const Vec3 normal{sin_f32(a), 0, cos_f32(a)};
    // x = 33 is the back edge of a box at 48 with a half width of 15. Putting height 0 there fixes
    // the plane's distance at 33 * normal.x.
    return slanted_brush(normal, 33 * normal.x, {-1024, -1024, -1024}, {1024, 1024, 1000});
}

void PrintTo(const AirStepCase& c, std::ostream* os) { *os << c.name; }

class AirStep : public ::testing::TestWithParam<AirStepCase> {};

TEST_P(AirStep, RisingPlayersStepOnlyWithAirStepsOrGroundBelow) {
    const AirStepCase& c = GetParam();
    const World world =
        world_of({air_step_floor(c.floor_degrees), Brush::from_box({64, -512, 0}, {512, 512, c.ledge})});
    MoveParams params = default_params();
    params.air_steps = c.air_steps;
    MoveState state;
    // The front is at x = 63, one unit from the ledge, and a step covers 1.28, so this one move
    // meets the ledge.
    state.origin = {48, 0, c.bottom + 24};
    state.velocity = {320, 0, 60};
    if (c.floor_degrees != 0) {
        // The ground below is within reach, only too steep to stand on.
        const TraceResult below = world.trace(state.origin, state.origin - Vec3{0, 0, params.step_height},
                                              player_mins, player_maxs_standing);
        // Without these two checks the steep case could pass merely because the floor was out of
        // reach, which is what another case already covers.
        ASSERT_LT(below.fraction, 1);
        ASSERT_LT(below.normal.z, 0.7f);
    }
    pmove_step_slide_move(state, world, params, move_dt, true);
    if (c.steps) {
        // A step-up costs no distance: x advances by the full 1.28 to 49.28, and the box ends an
        // eighth above the ledge.
        EXPECT_NEAR(state.origin.z, c.ledge + 24.125f, 1e-3f);
        EXPECT_NEAR(state.origin.x, 48 + 320 * move_dt, 1e-3f);
        // Turned along the ledge it landed on.
        EXPECT_NEAR(state.velocity.z, 0, 0.1f);
        EXPECT_EQ(state.velocity.x, 320);
    } else {
        // Blocked at 64 - 15 - 0.125 = 48.875, while the rise goes on as in free flight: the speed
        // drops from 60 to 56.8, and the mean, 58.4, lifts the box by 0.23.
        EXPECT_NEAR(state.origin.x, 64 - 15 - 0.125f, 1e-3f);
        EXPECT_NEAR(state.origin.z, c.bottom + 24 + (60 + 56.8f) / 2 * move_dt, 1e-3f);
        EXPECT_NEAR(state.velocity.z, 60 - 800 * move_dt, 1e-3f);
    }
    EXPECT_EQ(state.ms_since_step, ms_counter_cap);  // only a ground move counts as a step
}

INSTANTIATE_TEST_SUITE_P(Steps, AirStep,
                         ::testing::Values(AirStepCase{"air_steps_off_no_ground_below", false, 30, 45, false},
                                           AirStepCase{"air_steps_on", true, 30, 45, true},
                                           AirStepCase{"air_steps_on_ledge_22_higher", true, 30, 51.8f, true},
                                           AirStepCase{"air_steps_off_ground_below", false, 10, 28, true},
                                           AirStepCase{"air_steps_off_steep_ground_below", false, 10, 28, false, 50}),
                         [](const auto& item) { return std::string(item.param.name); });

// Walls and corners.

TEST(Walls, RunningIntoAWallSlidesAlongIt) {
    // The wall's near face is at x = 64, so the box stops at 48.875 after less than 9 units. In
    // 0.1 s the untouched y speed covers about 30.
    const World world = world_of({floor_brush(), Brush::from_box({64, -1024, 0}, {128, 1024, 200})});
    MoveState state = standing_on_floor(world, 40, 0);
    state.velocity = {300, 300, 0};
    walk(state, world, default_params(), 25);
    // Each step's overclip moves it off the wall by a little.
    EXPECT_NEAR(state.origin.x, 64 - 15 - 0.125f, 0.05f);
    EXPECT_GT(state.origin.y, 25);
    EXPECT_NEAR(state.velocity.y, 300, 0.01f);
    // Clipping 300 by 1.001 times itself leaves about -0.3, so the speed towards the wall ends at
    // zero or slightly away from it.
    EXPECT_LE(state.velocity.x, 0);
    EXPECT_TRUE(state.on_ground);
}

// Two walls meeting at 60 degrees along the z axis, open towards -x.
std::vector<Brush> wedge_walls() {
    // t is the tangent of 30 degrees, and dividing by len gives unit normals (-0.5, -0.87, 0) and
    // (-0.5, 0.87, 0). The walls meet at the z axis; at x = -200 they stand at y = 115 and -115.
    const float t = sin_f32(radians_of(30)) / cos_f32(radians_of(30));
    const float len = sqrt_f32(t * t + 1);
    return {slanted_brush({-t / len, -1 / len, 0}, 0, {-400, -300, -64}, {16, 300, 1000}),
            slanted_brush({-t / len, 1 / len, 0}, 0, {-400, -300, -64}, {16, 300, 1000})};
}

TEST(Walls, ACornerOfTwoWallsIsSlidAlongItsCrease) {
    const World world = world_of(wedge_walls());
    MoveState state;
    // Starting one unit off the centre line makes the box touch one wall before the other. The
    // first clip must not let it slide into the second wall or bounce between the two.
    state.origin = {-200, 1, 100};
    state.velocity = {320, 0, -10};
    // The way into the corner is about 160 units at 1.28 a step, so 200 steps leave time to wedge.
    // The crease is vertical, which is why the -10 in z survives and the rest goes.
    for (int i = 0; i < 200; ++i) pmove_slide_move(state, world, 800, move_dt, false);
    // Only the speed along the crease is left.
    EXPECT_EQ(state.velocity.x, 0);
    EXPECT_EQ(state.velocity.y, 0);
    EXPECT_EQ(state.velocity.z, -10);
    const Vec3 wedged = state.origin;
    EXPECT_NEAR(wedged.y, 0, 1e-3f);
    // Ten more steps must sink the box by 0.4 along the crease without shifting x at all.
    for (int i = 0; i < 10; ++i) pmove_slide_move(state, world, 800, move_dt, false);
    EXPECT_EQ(state.origin.x, wedged.x);
    EXPECT_NEAR(state.origin.z, wedged.z - 10 * 10 * move_dt, 1e-3f);
    // With gravity the speed at the end of the step follows the crease too.
    state.velocity = {320, 0, -10};
    EXPECT_TRUE(pmove_slide_move(state, world, 800, move_dt, true));
    EXPECT_EQ(state.velocity.x, 0);
    EXPECT_EQ(state.velocity.y, 0);
    // The final velocity is projected on the crease as well as the one used for moving: -10 - 3.2
    // = -13.2, with nothing left sideways.
    EXPECT_FLOAT_EQ(state.velocity.z, -10 - 800 * move_dt);
}

TEST(Walls, ACornerOfThreeWallsStopsThePlayerDead) {
    // The floor closes the crease of the two walls, so no direction is left along which the box
    // could slide.
    std::vector<Brush> brushes = wedge_walls();
    brushes.push_back(floor_brush());
    const World world = world_of(std::move(brushes));
    for (const bool with_gravity : {false, true}) {
        SCOPED_TRACE(with_gravity ? "with gravity" : "without gravity");
        MoveState state;
        state.origin = {-45, 0.5f, 26};
        state.velocity = {320, 0, -300};
        bool stopped = false;
        // Stops at the first hit with zero velocity, because a further step with gravity would
        // start from rest and speed up again. Five steps are enough for the 1.9 units down and
        // about 4 units into the corner.
        for (int i = 0; i < 5 && !stopped; ++i) {
            EXPECT_GE(state.origin.z, 24.125f - 1e-3f);
            const bool hit = pmove_slide_move(state, world, 800, move_dt, with_gravity);
            stopped = hit && state.velocity == Vec3{};
        }
        EXPECT_TRUE(stopped);
        EXPECT_NEAR(state.origin.z, 24.125f, 0.01f);
        EXPECT_NEAR(state.origin.y, 0, 1e-3f);
    }
}

TEST(Walls, ACornerOfThreeWallsHoldsAWalker) {
    std::vector<Brush> brushes = wedge_walls();
    brushes.push_back(floor_brush());
    const World world = world_of(std::move(brushes));
    MoveState state = standing_on_floor(world, -200, 1);
    state.velocity = {320, 0, 0};
    // 300 steps could cover 384 units, more than twice the way into the corner, so the walker is
    // wedged by the end.
    walk(state, world, default_params(), 300);
    const Vec3 wedged = state.origin;
    walk(state, world, default_params(), 10);
    // Ten further steps check that the small push off each plane does not add up to a drift. Here
    // the speed need only be small, not exactly zero.
    EXPECT_NEAR(state.origin.x, wedged.x, 0.1f);
    EXPECT_NEAR(state.origin.y, wedged.y, 0.1f);
    EXPECT_LT(length(state.velocity), 1);
    EXPECT_TRUE(state.on_ground);
}

}  // namespace
}  // namespace varlo
