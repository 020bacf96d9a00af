/*
 * Checks the aiming functions against values worked out by hand: the view direction of a yaw and
 * pitch, the wish velocity of a player's keys in the air, the distance at which a ray meets a
 * player, and the three strafe angles. Cases sit in tables, and a parameterized test runs once for
 * each row. Small builders such as airborne and keys make the states and commands of the wish
 * tables, so a row names just what sets it apart. Rows without an answer expect nullopt from the
 * optional results, or no hit and distance 0 from a ray.
 */
#include "game/aim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>

#include "move_test_worlds.hpp"

namespace varlo {
namespace {

// angle_vectors

struct AngleCase {
    float yaw;
    float pitch;
    // Positive pitch looks down: pitch 90 gives z -1. Yaw turns from +x towards +y, so yaw 90
    // gives y 1.
    Vec3 direction;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case;
// without it the report would show the raw bytes of the struct.
void PrintTo(const AngleCase& c, std::ostream* os) { *os << "yaw " << c.yaw << " pitch " << c.pitch; }

class AngleVectors : public ::testing::TestWithParam<AngleCase> {};

TEST_P(AngleVectors, GiveTheUnitViewDirection) {
    const Vec3 d = angle_vectors(GetParam().yaw, GetParam().pitch);
    EXPECT_NEAR(d.x, GetParam().direction.x, 1e-6f);
    EXPECT_NEAR(d.y, GetParam().direction.y, 1e-6f);
    EXPECT_NEAR(d.z, GetParam().direction.z, 1e-6f);
    // The length is checked apart from the components, so that small errors within their
    // tolerances cannot add up unseen.
    EXPECT_NEAR(length(d), 1.0f, 1e-6f);
}

// Each component of a unit vector halfway between two axes, about 0.7071, since 0.5 + 0.5 = 1.
const float half_root2 = std::sqrt(0.5f);

INSTANTIATE_TEST_SUITE_P(Cases, AngleVectors,
                         ::testing::Values(AngleCase{0, 0, {1, 0, 0}}, AngleCase{90, 0, {0, 1, 0}},
                                           AngleCase{180, 0, {-1, 0, 0}}, AngleCase{270, 0, {0, -1, 0}},
                                           AngleCase{-90, 0, {0, -1, 0}}, AngleCase{0, 90, {0, 0, -1}},
                                           AngleCase{0, -90, {0, 0, 1}}, AngleCase{45, 0, {half_root2, half_root2, 0}},
                                           AngleCase{90, 45, {0, half_root2, -half_root2}},
                                           AngleCase{180, -45, {-half_root2, 0, half_root2}}));

// wish_velocity

MoveParams wish_params() {
    MoveParams params = move_test::default_params();
    params.speed = 320;
    params.crouch_speed = 100;
    params.speed_knife = 355;
    return params;
}

MoveState airborne() {
    MoveState state;
    state.origin = {0, 0, 100};
    return state;
}

// Key values run up to 127 for a fully held key; negative forward is back and negative side is
// left. The duration is one move step, the same for each case.
UserCmd keys(float yaw, std::int8_t forward, std::int8_t side, bool jump = false, bool crouch = false) {
    UserCmd cmd;
    cmd.duration_us = move_step_us;
    cmd.yaw = yaw;
    cmd.forward = forward;
    cmd.side = side;
    cmd.jump = jump;
    cmd.crouch = crouch;
    return cmd;
}

struct NoWishCase {
    const char* name;
    MoveState state;
    UserCmd cmd;
};

void PrintTo(const NoWishCase& c, std::ostream* os) { *os << c.name; }

class NoWish : public ::testing::TestWithParam<NoWishCase> {};

// Comparing with nullopt tells "no wish" apart from a wish of speed zero, which would fail here.
TEST_P(NoWish, GivesNone) { EXPECT_EQ(wish_velocity(GetParam().state, GetParam().cmd, wish_params()), std::nullopt); }

// Takes the state by value and returns the changed copy. The pointer to member picks the flag, so
// one helper serves on_ground, noclip and locked.
MoveState with(MoveState state, bool MoveState::*flag) {
    state.*flag = true;
    return state;
}

// The first three rows hold forward fully, so the flag alone explains the missing wish. The last
// three have no flag set and neither forward nor side held: jump or crouch alone gives no
// horizontal direction to wish for.
INSTANTIATE_TEST_SUITE_P(Cases, NoWish,
                         ::testing::Values(NoWishCase{"on_ground", with(airborne(), &MoveState::on_ground),
                                                      keys(0, 127, 0)},
                                           NoWishCase{"noclip", with(airborne(), &MoveState::noclip), keys(0, 127, 0)},
                                           NoWishCase{"locked", with(airborne(), &MoveState::locked), keys(0, 127, 0)},
                                           NoWishCase{"no_key", airborne(), keys(30, 0, 0)},
                                           NoWishCase{"only_jump", airborne(), keys(30, 0, 0, true)},
                                           NoWishCase{"only_crouch", airborne(), keys(30, 0, 0, false, true)}),
                         [](const ::testing::TestParamInfo<NoWishCase>& item) { return std::string(item.param.name); });

struct WishCase {
    const char* name;
    MoveState state;
    UserCmd cmd;
    Vec3 direction;
    // The expected speed after scaling by the keys, not the speed setting itself:
    // half_forward_is_half_speed expects 320 * 64 / 127, about 161.3.
    float speed;
};

void PrintTo(const WishCase& c, std::ostream* os) { *os << c.name; }

class Wish : public ::testing::TestWithParam<WishCase> {};

TEST_P(Wish, GivesTheAirMoveWish) {
    const std::optional<WishVelocity> wish = wish_velocity(GetParam().state, GetParam().cmd, wish_params());
    // An assertion rather than an expectation, because the lines below read through the optional.
    ASSERT_TRUE(wish);
    EXPECT_NEAR(wish->direction.x, GetParam().direction.x, 1e-6f);
    EXPECT_NEAR(wish->direction.y, GetParam().direction.y, 1e-6f);
    // Exact, unlike x and y: the wish stays horizontal even when jump or crouch is held, and those
    // keys show up in the speed alone.
    EXPECT_EQ(wish->direction.z, 0.0f);
    EXPECT_NEAR(wish->speed, GetParam().speed, 1e-3f);
}

// The slide time decides which speed a crouched player gets: with 0 left it is the crouch speed of
// 100, with 50 left still the full 320.
MoveState crouched_air(float slide_left_ms) {
    MoveState state = airborne();
    state.crouched = true;
    state.slide_left_ms = slide_left_ms;
    return state;
}

MoveState knife_air() {
    MoveState state = airborne();
    state.weapon = weapon_knife;
    return state;
}

const float root3 = std::sqrt(3.0f);

// Every held key counts as an axis in the scale, so a vertical key takes a share of the speed.
// Forward with crouch has two equal axes, of which one is horizontal: 100 / sqrt(2), about 70.7.
// With the crouch state but without the key, the whole 100 remains. At yaw 0 right is -y, and at
// yaw 90 it is +x.
INSTANTIATE_TEST_SUITE_P(
    Cases, Wish,
    ::testing::Values(
        WishCase{"forward", airborne(), keys(0, 127, 0), {1, 0, 0}, 320},
        WishCase{"half_forward_is_half_speed", airborne(), keys(0, 64, 0), {1, 0, 0}, 320.0f * 64 / 127},
        WishCase{"right_while_facing_y", airborne(), keys(90, 0, 127), {1, 0, 0}, 320},
        WishCase{"back_left", airborne(), keys(0, -127, -127), {-half_root2, half_root2, 0}, 320},
        WishCase{"forward_right", airborne(), keys(0, 127, 127), {half_root2, -half_root2, 0}, 320},
        // The up key shares the scale: sqrt(2) / sqrt(3) of the speed.
        WishCase{"forward_right_with_jump", airborne(), keys(0, 127, 127, true), {half_root2, -half_root2, 0},
                 320 * std::sqrt(2.0f) / root3},
        WishCase{"forward_with_crouch", crouched_air(0), keys(0, 127, 0, false, true), {1, 0, 0},
                 100 / std::sqrt(2.0f)},
        WishCase{"crouched_without_the_key", crouched_air(0), keys(0, 127, 0), {1, 0, 0}, 100},
        WishCase{"crouch_sliding", crouched_air(50), keys(0, 127, 0), {1, 0, 0}, 320},
        WishCase{"knife", knife_air(), keys(0, 127, 0), {1, 0, 0}, 355}),
    [](const ::testing::TestParamInfo<WishCase>& item) { return std::string(item.param.name); });

// ray_hits_player

struct RayCase {
    const char* name;
    Vec3 start;
    Vec3 direction;
    float max_distance;
    bool crouched;
    bool hit;
    // Measured in lengths of the direction vector, and 0 on a miss. A start inside the player also
    // gives 0, so hit must be read to tell the two apart.
    float distance;
};

void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

class RayHitsPlayer : public ::testing::TestWithParam<RayCase> {};

TEST_P(RayHitsPlayer, MeetsTheCylinder) {
    const RayCase& c = GetParam();
    // The rows place the player at zero, where the body has radius 15 and, standing, reaches from
    // z -24 up to 32.
    const Vec3 origin{0, 0, 0};
    const RayHit result = ray_hits_player(c.start, c.direction, c.max_distance, origin, c.crouched);
    EXPECT_EQ(result.hit, c.hit);
    EXPECT_NEAR(result.distance, c.distance, 1e-3f);
    // The same case moved elsewhere in the world gives the same answer.
    const Vec3 offset{-640, 1200, 72};
    const RayHit moved = ray_hits_player(c.start + offset, c.direction, c.max_distance, origin + offset, c.crouched);
    EXPECT_EQ(moved.hit, c.hit);
    EXPECT_NEAR(moved.distance, c.distance, 1e-3f);
}

const float root2 = std::sqrt(2.0f);

// The distances follow from that body. From x -100 the side is met at -15, after 85, and a limit
// of exactly 85 still hits. From z 100 straight down the top is met after 68. Diagonally from z
// 132 the ray is at z 32 just as x reaches 0, after 100 * sqrt(2); from z 150 it is still at 35
// when it leaves the far side at x 15, so it misses.
INSTANTIATE_TEST_SUITE_P(
    Cases, RayHitsPlayer,
    ::testing::Values(
        RayCase{"through_the_middle", {-100, 0, 0}, {1, 0, 0}, 1000, false, true, 85},
        RayCase{"above_a_standing_player", {-100, 0, 40}, {1, 0, 0}, 1000, false, false, 0},
        RayCase{"from_inside", {5, -3, 10}, {1, 0, 0}, 1000, false, true, 0},
        RayCase{"from_inside_looking_up", {5, -3, 10}, {0, 0, 1}, 1000, false, true, 0},
        RayCase{"at_head_height_standing", {-100, 0, 20}, {1, 0, 0}, 1000, false, true, 85},
        RayCase{"at_head_height_crouched", {-100, 0, 20}, {1, 0, 0}, 1000, true, false, 0},
        RayCase{"below_the_feet", {-100, 0, -30}, {1, 0, 0}, 1000, false, false, 0},
        RayCase{"just_reaching", {-100, 0, 0}, {1, 0, 0}, 85, false, true, 85},
        RayCase{"too_short", {-100, 0, 0}, {1, 0, 0}, 84, false, false, 0},
        RayCase{"pointing_away", {-100, 0, 0}, {-1, 0, 0}, 1000, false, false, 0},
        RayCase{"passing_beside", {-100, 16, 0}, {1, 0, 0}, 1000, false, false, 0},
        RayCase{"grazing_the_side", {-100, 15, 0}, {1, 0, 0}, 1000, false, true, 100},
        RayCase{"straight_down_onto_the_head", {5, 0, 100}, {0, 0, -1}, 1000, false, true, 68},
        RayCase{"straight_down_beside", {20, 0, 100}, {0, 0, -1}, 1000, false, false, 0},
        RayCase{"diagonally_into_the_top", {-100, 0, 132}, {1 / root2, 0, -1 / root2}, 1000, false, true, 100 * root2},
        RayCase{"diagonally_over_the_top", {-100, 0, 150}, {1 / root2, 0, -1 / root2}, 1000, false, false, 0},
        RayCase{"up_into_the_feet", {-100, 0, -124}, {1 / root2, 0, 1 / root2}, 1000, false, true, 100 * root2},
        RayCase{"long_direction_counts_in_its_lengths", {-100, 0, 0}, {2, 0, 0}, 1000, false, true, 42.5f},
        // Sideways drift this small counts as none: a ray starting beside the
        // player misses it, although after 600000 units it would have
        // drifted half a unit inside.
        RayCase{"nearly_vertical_counts_as_vertical", {15.5f, 0, 600000}, {-9e-7f, 0, -1}, 1e6f, false, false, 0}),
    [](const ::testing::TestParamInfo<RayCase>& item) { return std::string(item.param.name); });

// strafe_angles

TEST(StrafeAngles, NoneBelowOneUnitPerSecondOrWithoutWishSpeed) {
    // A speed of exactly 1 is enough, as the last line shows; a wish speed must be above zero.
    EXPECT_EQ(strafe_angles(0.5f, 320, 1), std::nullopt);
    EXPECT_EQ(strafe_angles(0, 320, 1), std::nullopt);
    EXPECT_EQ(strafe_angles(320, 0, 1), std::nullopt);
    EXPECT_EQ(strafe_angles(320, -5, 1), std::nullopt);
    EXPECT_TRUE(strafe_angles(1, 320, 1));
}

struct StrafeCase {
    float speed;
    float wish_speed;
    float accel;
    double min_degrees;
    double best_degrees;
    double max_degrees;
};

void PrintTo(const StrafeCase& c, std::ostream* os) {
    *os << "speed " << c.speed << " wish " << c.wish_speed << " accel " << c.accel;
}

class Strafe : public ::testing::TestWithParam<StrafeCase> {};

// With k = accel * wish speed * 0.004, the cosines are wish / speed for the smallest angle, (wish
// - k) / speed for the best and -k / (2 * speed) for the largest, each clamped to -1 .. 1. For
// 640, 320 and 10, k is 12.8 and they are 0.5, 0.48 and -0.01.
TEST_P(Strafe, GivesTheThreeAngles) {
    const StrafeCase& c = GetParam();
    const std::optional<StrafeAngles> angles = strafe_angles(c.speed, c.wish_speed, c.accel);
    ASSERT_TRUE(angles);
    EXPECT_NEAR(angles->min_angle, c.min_degrees, 1e-3);
    EXPECT_NEAR(angles->best_angle, c.best_degrees, 1e-3);
    EXPECT_NEAR(angles->max_angle, c.max_degrees, 1e-3);
}

constexpr double degrees_per_radian = 57.29577951308232;

INSTANTIATE_TEST_SUITE_P(
    Cases, Strafe,
    ::testing::Values(
        // k = 1.28: best acos(1 - 0.004), about 5.1 degrees; max acos(-0.002).
        StrafeCase{320, 320, 1, 0, std::acos(0.996) * degrees_per_radian, std::acos(-0.002) * degrees_per_radian},
        // k = 12.8: min acos(0.5) = 60 degrees.
        StrafeCase{640, 320, 10, 60, std::acos(0.48) * degrees_per_radian, std::acos(-0.01) * degrees_per_radian},
        // A step that can add more than the whole speed: every ratio clamped.
        StrafeCase{1, 320, 1000, 0, 180, 180}));

}  // namespace
}  // namespace varlo
