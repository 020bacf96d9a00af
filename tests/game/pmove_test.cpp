/*
 * Drives run_player_steps with hand-made states and commands and checks one movement rule at a
 * time, from the step-time account and weapon switches to jumps, knife rules, pads, crouching and
 * locked players. A test sets up a MoveState, often with standing_at, changes a few fields or
 * parameters, runs commands and reads the state back. Commands from step_cmd last exactly one
 * step, so a count given to run is also a time: 250 commands are one second. Many expected values
 * rest on default parameters, such as a gravity of 800, which takes 3.2 off the vertical speed per
 * step.
 */
#include "game/pmove.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "move_test_worlds.hpp"
#include "game/slide_move.hpp"
#include "world/square.hpp"

namespace varlo {
namespace {

using move_test::default_params;
using move_test::floor_brush;
using move_test::standing_at;
using move_test::world_of;

// Built once on first use and shared as const, so the cases neither rebuild it nor see changes
// made by one another.
const World& square() {
    static const World world = square_world();
    return world;
}

// One step's command; it asks for the weapon the player holds.
UserCmd step_cmd(std::uint8_t weapon = weapon_lg) {
    UserCmd cmd;
    cmd.duration_us = move_step_us;
    cmd.weapon = weapon;
    return cmd;
}

UserCmd forward_cmd(std::int8_t forward, std::uint8_t weapon = weapon_lg) {
    UserCmd cmd = step_cmd(weapon);
    cmd.forward = forward;
    return cmd;
}

void run(MoveState& state, const UserCmd& cmd, const World& world, const MoveParams& params, int commands) {
    for (int i = 0; i < commands; ++i) run_player_steps(state, cmd, world, params);
}

// The step-time account.

struct AccountCase {
    const char* name;
    std::vector<std::uint32_t> durations;
    std::uint32_t remainder;
    float ms_since_jump;  // 4 per step run, from 0
};

void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }

class StepAccount : public ::testing::TestWithParam<AccountCase> {};

// One state carries the leftovers from command to command: three of 3000 us make 3000, then 6000 -
// 4000 = 2000, then 5000 - 4000 = 1000, which is two steps and a counter of 8.
TEST_P(StepAccount, RunsOneStepPerWhole4MsAndKeepsTheRest) {
    const AccountCase& c = GetParam();
    MoveState state = standing_at(square(), 0, 0, 0);
    state.ms_since_jump = 0;
    UserCmd cmd;
    for (std::uint32_t duration : c.durations) {
        cmd.duration_us = duration;
        run_player_steps(state, cmd, square(), default_params());
    }
    EXPECT_EQ(state.step_time_us, c.remainder);
    EXPECT_EQ(state.ms_since_jump, c.ms_since_jump);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StepAccount,
    ::testing::Values(AccountCase{"3999 us runs no step", {3999}, 3999, 0},
                      AccountCase{"3999 us then 1 us runs exactly one", {3999, 1}, 0, 4},
                      AccountCase{"three of 3 ms run none, one, one", {3000, 3000, 3000}, 1000, 8},
                      AccountCase{"two of 3 ms leave 2 ms", {3000, 3000}, 2000, 4},
                      AccountCase{"8333 us runs two", {8333}, 333, 8}));

// The sum is 4294971294 us. Kept in 32 bits it would wrap to 3998 and run no step at all; the full
// sum runs 1073742 steps and leaves 3294.
TEST(StepAccount, AHugeDurationIsNotWrappedAround) {
    MoveState state;
    state.noclip = true;  // the cheapest step
    state.step_time_us = 3999;
    UserCmd cmd;
    cmd.duration_us = std::numeric_limits<std::uint32_t>::max();
    run_player_steps(state, cmd, square(), default_params());
    EXPECT_EQ(state.step_time_us, (3999ull + std::numeric_limits<std::uint32_t>::max()) % 4000);
}

// Weapon switching.

struct SwitchCase {
    const char* name;
    std::uint8_t weapon;
    // Milliseconds left of the current drop or raise; 0 means idle.
    float timer;
    bool dropping;
    bool locked;
    std::uint8_t wanted;
    int steps;
    std::uint8_t expected_weapon;
    float expected_timer;
    bool expected_dropping;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class WeaponSwitch : public ::testing::TestWithParam<SwitchCase> {};

// A switch loses 4 ms in the very step that starts it, so 200 reads 196. When a drop runs out, the
// raise is set after the count-down and keeps its full value, so 50 steps end at exactly 800 and
// 250 steps at 0. The times are whole multiples of 4, which floats hold exactly, so EXPECT_EQ is
// enough.
TEST_P(WeaponSwitch, DropsThenRaises) {
    const SwitchCase& c = GetParam();
    MoveState state = standing_at(square(), 0, 0, 0);
    state.weapon = c.weapon;
    state.weapon_timer = c.timer;
    state.dropping = c.dropping;
    state.locked = c.locked;
    UserCmd cmd = step_cmd();
    cmd.weapon = c.wanted;
    run(state, cmd, square(), default_params(), c.steps);
    EXPECT_EQ(state.weapon, c.expected_weapon);
    EXPECT_EQ(state.weapon_timer, c.expected_timer);
    EXPECT_EQ(state.dropping, c.expected_dropping);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, WeaponSwitch,
    ::testing::Values(
        SwitchCase{"knife to lightning gun puts the gun out in the same step", weapon_knife, 0, false, false,
                   weapon_lg, 1, weapon_lg, 196, false},
        SwitchCase{"lightning gun to knife first drops the gun", weapon_lg, 0, false, false, weapon_knife, 1,
                   weapon_lg, 196, true},
        SwitchCase{"after 200 ms the knife comes up", weapon_lg, 0, false, false, weapon_knife, 50, weapon_knife,
                   800, false},
        SwitchCase{"the raise counts down to idle", weapon_lg, 0, false, false, weapon_knife, 250, weapon_knife, 0,
                   false},
        SwitchCase{"the same weapon stays idle", weapon_lg, 0, false, false, weapon_lg, 3, weapon_lg, 0, false},
        SwitchCase{"a locked drop ends by raising the same weapon", weapon_lg, 8, true, true, weapon_knife, 2,
                   weapon_lg, 200, false},
        SwitchCase{"a locked player starts no switch", weapon_lg, 0, false, true, weapon_knife, 3, weapon_lg, 0,
                   false}));

// Noclip.

TEST(Noclip, FliesStraightThroughWalls) {
    MoveState state;
    state.noclip = true;
    state.origin = {1000, 0, 100};
    // One second of flight has to carry the player from x = 1000 through the wall; z must match
    // exactly afterwards, since flight applies no gravity.
    run(state, forward_cmd(127), square(), default_params(), 250);
    EXPECT_GT(state.origin.x, 1100);  // past the wall from 1024 to 1088
    EXPECT_EQ(state.origin.z, 100);
}

// The velocity is cleared before the move, so the origin stays exactly where it was; otherwise
// this step would add 0.5 x 0.004 = 0.002 units.
TEST(Noclip, StopsDeadWithEveryKeyUpBelowSpeedOne) {
    MoveState state;
    state.noclip = true;
    state.origin = {10, 20, 30};
    state.velocity = {0.5f, 0, 0};
    state.ms_since_jump = 8;
    run(state, step_cmd(), square(), default_params(), 1);
    EXPECT_EQ(state.velocity, (Vec3{}));
    EXPECT_EQ(state.origin, (Vec3{10, 20, 30}));
    EXPECT_EQ(state.ms_since_jump, 8);  // no timers in flight
}

struct FlightCase {
    const char* name;
    bool jump;
    bool crouch;
    Vec3 velocity;
};

void PrintTo(const FlightCase& c, std::ostream* os) { *os << c.name; }

class NoclipKeys : public ::testing::TestWithParam<FlightCase> {};

// Forward and jump together point the wish 45 degrees up, so the 12.8 of speed splits into 12.8 /
// sqrt 2 = 9.05097 on each axis. With crouch down as well the vertical parts cancel, yet the
// forward part is still divided by sqrt 2.
TEST_P(NoclipKeys, AccelerateAlongTheWish) {
    const FlightCase& c = GetParam();
    MoveState state;
    state.noclip = true;
    UserCmd cmd = forward_cmd(127);
    cmd.jump = c.jump;
    cmd.crouch = c.crouch;
    run(state, cmd, square(), default_params(), 1);
    EXPECT_NEAR(state.velocity.x, c.velocity.x, 1e-3f);
    EXPECT_NEAR(state.velocity.y, c.velocity.y, 1e-3f);
    EXPECT_NEAR(state.velocity.z, c.velocity.z, 1e-3f);
}

// One step from rest adds min(wishspeed x 10 x 0.004, wishspeed).
INSTANTIATE_TEST_SUITE_P(
    Flight, NoclipKeys,
    ::testing::Values(FlightCase{"forward only", false, false, {12.8f, 0, 0}},
                      FlightCase{"forward and up", true, false, {9.05097f, 0, 9.05097f}},
                      FlightCase{"forward, jump and crouch: no vertical part, the crouch scales", true, true,
                                 {9.05097f, 0, 0}}));

// Classic jumps.

struct ChainCase {
    const char* name;
    float ms_since_jump;  // before the step, which adds 4
    float vertical_speed;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class ChainJump : public ::testing::TestWithParam<ChainCase> {};

// The bonus starts at 100 ms and shrinks in a straight line up to 500 ms: at 100 ms it gives 275 +
// 0.8 x 110 = 363, at 200 ms 341. At 500 ms the formula itself comes to 275, so the speed does not
// leap at that threshold.
TEST_P(ChainJump, AGroundJumpSoonAfterTheLastGetsTheBonus) {
    const ChainCase& c = GetParam();
    MoveParams params = default_params();
    params.gravity = 0;  // the jump speed stays as it was given
    MoveState state = standing_at(square(), 0, 0, 0);
    state.ms_since_jump = c.ms_since_jump;
    UserCmd cmd = step_cmd();
    cmd.jump = true;
    run(state, cmd, square(), params, 1);
    EXPECT_FALSE(state.on_ground);
    EXPECT_FLOAT_EQ(state.velocity.z, c.vertical_speed);
    EXPECT_EQ(state.ms_since_jump, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, ChainJump,
    ::testing::Values(ChainCase{"200 ms after: 275 + (1 - 200/500) x 110", 196, 341},
                      ChainCase{"100 ms after: the largest bonus", 96, 363},
                      ChainCase{"96 ms after: too soon for a bonus", 92, 275},
                      ChainCase{"500 ms after: past the threshold", 496, 275},
                      ChainCase{"long after", ms_counter_cap, 275}));

class ClassicAir : public ::testing::Test {
protected:
    // Jumps from the floor and flies for the given number of further steps
    // with every key up.
    void jump_and_fly(int steps) {
        // The key is down for the first step only, so that a later press_jump counts as a new
        // press. The helper returns void because the ASSERT macros need that.
        state = standing_at(square(), 0, 0, 0);
        UserCmd jump = step_cmd();
        jump.jump = true;
        run(state, jump, square(), params, 1);
        ASSERT_FALSE(state.on_ground);
        run(state, step_cmd(), square(), params, steps);
    }

    // Takes two steps, one with the key down and one to let go, so a caller allows for 2 x 3.2 =
    // 6.4 of gravity, and the next call is a new press again.
    void press_jump() {
        UserCmd jump = step_cmd();
        jump.jump = true;
        run(state, jump, square(), params, 1);
        run(state, step_cmd(), square(), params, 1);  // release
    }

    MoveParams params = default_params();
    MoveState state;
};

TEST_F(ClassicAir, AnAirJumpIsGivenOnceAndLandingMakesItAvailableAgain) {
    jump_and_fly(24);  // the press arrives 100 ms after the jump
    press_jump();
    EXPECT_TRUE(state.air_jump_used);
    // 275 + (1 - 100/500) x 110, less two steps of gravity.
    EXPECT_NEAR(state.velocity.z, 363 - 2 * 3.2f, 1e-3f);

    const float before_second = state.velocity.z;
    press_jump();
    EXPECT_NEAR(state.velocity.z, before_second - 2 * 3.2f, 1e-3f);  // gravity only

    // Two seconds at most, so a player who does not land fails the ASSERT instead of looping for
    // ever.
    for (int i = 0; i < 500 && !state.on_ground; ++i) run(state, step_cmd(), square(), params, 1);
    ASSERT_TRUE(state.on_ground);
    EXPECT_FALSE(state.air_jump_used);
}

TEST_F(ClassicAir, APressTooSoonAfterTheJumpIsLost) {
    // The press comes 84 ms after the jump, short of the 100 ms minimum.
    jump_and_fly(20);
    const float falling = state.velocity.z;
    press_jump();
    EXPECT_FALSE(state.air_jump_used);
    EXPECT_NEAR(state.velocity.z, falling - 2 * 3.2f, 1e-3f);
    // A counter at its cap means no press is on record, so this one cannot turn into a jump at the
    // landing.
    EXPECT_EQ(state.ms_since_jump_press, ms_counter_cap);
}

TEST_F(ClassicAir, WithoutChainJumpsAPressInTheAirDoesNothing) {
    params.chain_jump = false;
    // The press comes 164 ms after the jump, inside the window where an air jump would otherwise
    // be given, so chain_jump is what stops it.
    jump_and_fly(40);
    const float falling = state.velocity.z;
    press_jump();
    EXPECT_NEAR(state.velocity.z, falling - 2 * 3.2f, 1e-3f);
}

struct AutohopCase {
    const char* name;
    bool autohop;
    int jumps;
};

void PrintTo(const AutohopCase& c, std::ostream* os) { *os << c.name; }

class Autohop : public ::testing::TestWithParam<AutohopCase> {};

TEST_P(Autohop, HoldingJumpKeepsJumpingOnlyWithAutohop) {
    MoveParams params = default_params();
    params.autohop = GetParam().autohop;
    MoveState state = standing_at(square(), 0, 0, 0);
    UserCmd hold = step_cmd();
    hold.jump = true;
    int jumps = 0;
    for (int i = 0; i < 500; ++i) {
        run(state, hold, square(), params, 1);
        // The counter is 0 only in a step that jumps, as the others add 4. Each landing comes
        // about 688 ms after the jump, past the 500 ms bonus window, so the repeated jumps keep
        // the plain speed of 275.
        if (state.ms_since_jump == 0) ++jumps;
    }
    EXPECT_EQ(jumps, GetParam().jumps);
}

// A jump of 275 lasts 0.6875 s, so 2 s of holding make three jumps.
INSTANTIATE_TEST_SUITE_P(Jumps, Autohop,
                         ::testing::Values(AutohopCase{"autohop on", true, 3},
                                           AutohopCase{"autohop off: only the key going down", false, 1}));

// Knife jumps.

class KnifeFall : public ::testing::Test {
protected:
    // Lifts a standing knife player 40 units, at rest in the air, and lets a copy fall to count
    // the commands until it lands; start itself stays airborne for the test. The fall takes about
    // sqrt(2 x 40 / 800) = 0.316 s, some 79 commands, and the limit of 500 ends the loop if no
    // ground is found.
    void SetUp() override {
        start = standing_at(square(), 0, 0, 0);
        start.origin.z += 40;
        start.on_ground = false;
        start.ground_normal = {};
        start.weapon = weapon_knife;
        // The first command whose step ends on the ground.
        MoveState state = start;
        landing = 0;
        while (!state.on_ground) {
            run(state, step_cmd(weapon_knife), square(), params, 1);
            ++landing;
            ASSERT_LT(landing, 500);
        }
    }

    MoveParams params = default_params();
    MoveState start;
    int landing = 0;
};

// The wheel only records a press for the landing, so after this step just gravity has acted.
TEST_F(KnifeFall, AWheelPressInTheAirMakesNoAirJump) {
    MoveState state = start;
    UserCmd wheel = step_cmd(weapon_knife);
    wheel.jump_press = true;
    run(state, wheel, square(), params, 1);
    EXPECT_LT(state.velocity.z, 0);
    EXPECT_FALSE(state.air_jump_used);
}

TEST_F(KnifeFall, AJumpKeyPressInTheAirMakesAnAirJump) {
    MoveState state = start;
    UserCmd jump = step_cmd(weapon_knife);
    jump.jump = true;
    run(state, jump, square(), params, 1);
    // A plain classic jump has a speed of 275, so this bound would reject it.
    EXPECT_GT(state.velocity.z, 290);
    EXPECT_TRUE(state.air_jump_used);
}

class KnifeBuffer : public KnifeFall, public ::testing::WithParamInterface<int> {};

// Ages are multiples of 4 ms, so the 50 ms limit is tested from both sides by 48 and 52. For 48
// the press goes into command landing + 1 - 12; for 4 it goes into the very command that lands,
// one step before the jump.
TEST_P(KnifeBuffer, AWheelPressShortlyBeforeLandingStillJumps) {
    const int ms_before = GetParam();
    // The step after `landing` is the first to find the ground; the press is
    // this many ms older when that step looks at it.
    const int press_command = landing + 1 - ms_before / 4;
    MoveState state = start;
    for (int command = 1; command <= landing + 1; ++command) {
        UserCmd cmd = step_cmd(weapon_knife);
        cmd.jump_press = command == press_command;
        run(state, cmd, square(), params, 1);
    }
    const bool jumped = state.velocity.z > 0;
    EXPECT_EQ(jumped, ms_before <= 50);
    EXPECT_EQ(state.on_ground, !jumped);
}

INSTANTIATE_TEST_SUITE_P(Knife, KnifeBuffer, ::testing::Values(4, 40, 48, 52, 60),
                         [](const ::testing::TestParamInfo<int>& item) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the age is spelled into one.
                             return "pressed_" + std::to_string(item.param) + "_ms_before";
                         });

// Wish speeds: with an enormous acceleration and no friction one step from
// rest reaches the wish speed.

struct WishCase {
    const char* name;
    std::uint8_t weapon;
    bool knife_rules;
    bool crouch_key;
    bool under_ceiling;
    float slide_left_ms;
    std::int8_t forward;
    float speed;
};

void PrintTo(const WishCase& c, std::ostream* os) { *os << c.name; }

class WishSpeed : public ::testing::TestWithParam<WishCase> {};

TEST_P(WishSpeed, OnFlatGround) {
    const WishCase& c = GetParam();
    MoveParams params = default_params();
    params.walk_accel = 1e9f;
    params.knife_accel = 1e9f;
    params.walk_friction = 0;
    params.knife_friction = 0;
    params.knife_csgo = c.knife_rules;
    std::vector<Brush> brushes{floor_brush()};
    // The underside at 50 leaves no room to stand, so the player stays crouched even with the key
    // up.
    if (c.under_ceiling) brushes.push_back(Brush::from_box({-2048, -2048, 50}, {2048, 2048, 60}));
    const World world = world_of(std::move(brushes));

    MoveState state = standing_at(world, 0, 0, 0, c.under_ceiling || c.crouch_key);
    state.weapon = c.weapon;
    state.slide_left_ms = c.slide_left_ms;
    UserCmd cmd = forward_cmd(c.forward, c.weapon);
    cmd.crouch = c.crouch_key;
    run(state, cmd, world, params, 1);
    ASSERT_TRUE(state.on_ground);
    EXPECT_EQ(state.crouched, c.under_ceiling || c.crouch_key);
    EXPECT_NEAR(length(state.velocity), c.speed, 0.01f);
}

// With the crouch key down the wish is divided by sqrt 2: 400 becomes 282.8427, which stays under
// the crouch cap of 0.75 x 400 = 300. Without the key the cap itself shows. Under the knife rules
// a key of 35 gives 35 / 127 x 450 = 124.0, which is 0.496 of 250 and so about 176.1 of 355; a
// full key would give 1.8 and is held at 1.
INSTANTIATE_TEST_SUITE_P(
    Stances, WishSpeed,
    ::testing::Values(
        WishCase{"standing", weapon_lg, true, false, false, 0, 127, 320},
        WishCase{"crouched: 400 / sqrt 2 with the crouch key", weapon_lg, true, true, false, 0, 127, 282.8427f},
        WishCase{"crouched under a ceiling without the key: the 0.75 cap", weapon_lg, true, false, true, 0, 127,
                 300},
        WishCase{"sliding: 320 / sqrt 2", weapon_lg, true, true, false, 100, 127, 226.2742f},
        WishCase{"knife out under the classic rules", weapon_knife, false, false, false, 0, 127, 355},
        WishCase{"knife rules, standing", weapon_knife, true, false, false, 0, 127, 355},
        WishCase{"knife rules, half the keys", weapon_knife, true, false, false, 0, 35,
                 355 * (35.0f / 127 * 450 / 250)},
        WishCase{"knife rules, crouched", weapon_knife, true, true, false, 0, 127, 355 * 0.34f},
        WishCase{"knife rules, sliding", weapon_knife, true, true, false, 100, 127, 355 * 0.75f}));

// The slide budget.

TEST(SlideBudget, FillsInTheAirAndDrainsOnTheGround) {
    // Each airborne step adds 20: 50 steps give 1000, 100 reach the cap of 2000, and five more do
    // not pass it. These 420 ms of falling cover only about 70 units, so from z = 400 the player
    // is still in the air.
    const MoveParams params = default_params();
    MoveState state;
    state.origin = {0, 0, 400};
    run(state, step_cmd(), square(), params, 50);
    EXPECT_EQ(state.slide_left_ms, 1000);
    run(state, step_cmd(), square(), params, 50);
    EXPECT_EQ(state.slide_left_ms, 2000);  // 400 ms fill it
    run(state, step_cmd(), square(), params, 5);
    EXPECT_EQ(state.slide_left_ms, 2000);
    ASSERT_FALSE(state.on_ground);

    MoveState ground = standing_at(square(), 0, 0, 0);
    ground.slide_left_ms = 2000;
    // Each step on the ground takes 4, even with the crouch key up.
    run(ground, step_cmd(), square(), params, 10);
    EXPECT_EQ(ground.slide_left_ms, 1960);
}

// Starts with 500 in the air, where the budget would otherwise grow, so a result of 0 shows that
// it is cleared and not merely left alone.
TEST(SlideBudget, IsZeroWithCrouchSlidingOff) {
    MoveParams params = default_params();
    params.crouch_slide = false;
    MoveState state;
    state.origin = {0, 0, 400};
    state.slide_left_ms = 500;
    run(state, step_cmd(), square(), params, 1);
    EXPECT_EQ(state.slide_left_ms, 0);
}

// Edgebugs: a knife player falling onto the edge of a platform (top z = 0,
// edge at x = 0) while moving off it at 300 units per second.

struct EdgeCase {
    const char* name;
    float x;
    std::uint8_t weapon;
    // At 300 units per second 15.625 ms covers 4.6875 units, enough to clear the edge from x = 13
    // but not from x = -100; 0 turns edgebugs off.
    float edgebug_ms;
    bool slips_off;
    float height = 24.5f;  // of the origin above the platform's top
    float fall = -200;     // the vertical speed before the step
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class Edgebug : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(Edgebug, SlipsOffTheEdgeInsteadOfLanding) {
    const EdgeCase& c = GetParam();
    MoveParams params = default_params();
    params.knife_edgebug = c.edgebug_ms;
    const World world = world_of({Brush::from_box({-512, -512, -64}, {0, 512, 0})});
    MoveState state;
    state.origin = {c.x, 0, c.height};  // above the platform: airborne
    state.velocity = {300, 0, c.fall};
    state.weapon = c.weapon;
    run(state, step_cmd(c.weapon), world, params, 1);
    EXPECT_EQ(state.on_ground, !c.slips_off);
    if (c.slips_off) {
        // A slip keeps the whole sideways speed and takes away the fall, with no gravity left over
        // from the step.
        EXPECT_EQ(state.velocity, (Vec3{300, 0, 0}));
        EXPECT_GT(state.origin.x + player_mins.x, 0);  // clear of the platform
        EXPECT_EQ(state.ground_normal, (Vec3{}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Knife, Edgebug,
    ::testing::Values(EdgeCase{"at the edge", 13, weapon_knife, 15.625f, true},
                      EdgeCase{"at the edge with edgebugs off", 13, weapon_knife, 0, false},
                      EdgeCase{"too far onto the platform", -100, weapon_knife, 15.625f, false},
                      EdgeCase{"at the edge under the classic rules", 13, weapon_lg, 15.625f, false},
                      // Only a fall faster than one unit per second can edgebug.
                      EdgeCase{"falling at one unit per second lands", 13, weapon_knife, 15.625f, false, 24.38f, -1},
                      EdgeCase{"falling a little faster slips off", 13, weapon_knife, 15.625f, true, 24.38f, -1.5f}));

// Jump pads: a thin pad at the floor throwing players to a target.

World pad_world(std::vector<JumpPad> pads) {
    return world_of({floor_brush()}, std::move(pads));
}

// The centre lies at z = 0.5, so a target z of 256.5 means a rise of exactly 256.
JumpPad pad_to(const Vec3& target) {
    JumpPad pad;
    pad.brushes.push_back(Brush::from_box({-32, -32, 0}, {32, 32, 1}));
    pad.centre = {0, 0, 0.5f};
    pad.target = target;
    return pad;
}

TEST(JumpPad, ThrowsThePlayerToItsTarget) {
    const World world = pad_world({pad_to({256, 0, 256.5f})});
    const MoveParams params = default_params();
    MoveState state = standing_at(world, 0, 0, 0);
    run(state, step_cmd(), world, params, 1);
    // h = 256: t = sqrt(256 / 400) = 0.8 s.
    EXPECT_FLOAT_EQ(state.velocity.x, 320);
    // The speeds follow from the 0.8 s: 256 / 0.8 = 320 across and 800 x 0.8 = 640 up, with no
    // gravity taken off yet in the step that throws.
    EXPECT_FLOAT_EQ(state.velocity.y, 0);
    EXPECT_FLOAT_EQ(state.velocity.z, 640);
    EXPECT_FALSE(state.on_ground);

    // The throw is worked out from the pad's centre but starts where the player is, so the arc is
    // checked as a distance travelled and not against the target itself.
    const Vec3 thrown_from = state.origin;
    run(state, step_cmd(), world, params, 200);  // 0.8 s
    EXPECT_NEAR(state.origin.x, thrown_from.x + 256, 0.05f);
    EXPECT_NEAR(state.origin.y, thrown_from.y, 0.05f);
    EXPECT_NEAR(state.origin.z, thrown_from.z + 256, 0.05f);
    EXPECT_NEAR(state.velocity.z, 0, 0.01f);  // the top of the arc
}

TEST(JumpPad, OneWhoseTargetLiesBelowIsPassedOverForTheNext) {
    // Both pads fill the same box, so the player touches both. The first target lies 100.5 below
    // the centre and has no arc; the second rises 64 in sqrt(64 / 400) = 0.4 s, which gives 128 /
    // 0.4 = 320 along y.
    const World world = pad_world({pad_to({256, 0, -100}), pad_to({0, 128, 64.5f})});
    MoveState state = standing_at(world, 0, 0, 0);
    run(state, step_cmd(), world, default_params(), 1);
    EXPECT_FLOAT_EQ(state.velocity.x, 0);
    EXPECT_GT(state.velocity.y, 0);
    EXPECT_FLOAT_EQ(state.velocity.z, 320);  // 800 x sqrt(64 / 400)
}

struct IdlePadCase {
    const char* name;
    float target_z;
    float gravity;
};

void PrintTo(const IdlePadCase& c, std::ostream* os) { *os << c.name; }

class IdlePad : public ::testing::TestWithParam<IdlePadCase> {};

// The flight time is sqrt(2h / gravity): a rise of 0 or less gives no arc and zero gravity no
// finite time, so the pad does nothing. An exactly zero velocity after three steps shows that the
// player is not even nudged.
TEST_P(IdlePad, LeavesThePlayerStanding) {
    const IdlePadCase& c = GetParam();
    const World world = pad_world({pad_to({256, 0, c.target_z})});
    MoveParams params = default_params();
    params.gravity = c.gravity;
    MoveState state = standing_at(world, 0, 0, 0);
    run(state, step_cmd(), world, params, 3);
    EXPECT_TRUE(state.on_ground);
    EXPECT_EQ(state.velocity, (Vec3{}));
}

INSTANTIATE_TEST_SUITE_P(JumpPad, IdlePad,
                         ::testing::Values(IdlePadCase{"target below the centre", -100, 800},
                                           IdlePadCase{"target level with the centre", 0.5f, 800},
                                           IdlePadCase{"no gravity", 256.5f, 0}));

// Crouching and locked players.

TEST(Crouch, ReleasingTheKeyStandsUpOnlyWhereTheStandingBoxFits) {
    const World low = world_of({floor_brush(), Brush::from_box({-2048, -2048, 50}, {2048, 2048, 60})});
    UserCmd crouch = step_cmd();
    crouch.crouch = true;
    // The same steps run in both worlds, so the ceiling at 50 is what makes the difference. The
    // player starts crouched because a standing one would not fit into low.
    for (const World* world : {&square(), &low}) {
        MoveState state = standing_at(*world, 0, 0, 0, true);
        run(state, crouch, *world, default_params(), 1);
        EXPECT_TRUE(state.crouched);
        run(state, step_cmd(), *world, default_params(), 1);
        EXPECT_EQ(state.crouched, world == &low);
    }
}

TEST(Locked, IgnoresMovesCrouchAndJumps) {
    MoveState state = standing_at(square(), 0, 0, 0);
    state.locked = true;
    UserCmd cmd = forward_cmd(127);
    cmd.side = 127;
    cmd.jump = true;
    cmd.crouch = true;
    cmd.jump_press = true;
    run(state, cmd, square(), default_params(), 10);
    EXPECT_EQ(state.velocity, (Vec3{}));
    EXPECT_FALSE(state.crouched);
    EXPECT_TRUE(state.on_ground);
    // The wheel press is not recorded either, so it leaves no buffered jump behind.
    EXPECT_EQ(state.ms_since_jump_press, ms_counter_cap);
}

}  // namespace
}  // namespace varlo
