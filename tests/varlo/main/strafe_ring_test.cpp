// The strafe helper ring: when it exists, and its zones and marks relative
// to the view for both strafe sides.

#include "varlo/strafe_ring/strafe_ring.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "game/aim.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {
namespace {

// Movement states and commands are built by hand, and the ring that strafe_ring returns is
// compared with angles worked out separately through wish_velocity and strafe_angles. Those angles
// are measured from the velocity, so the expectations turn them into view offsets: view yaw minus
// world yaw, which makes left negative. The last test goes through strafe_ring_step instead, where
// held keys, a cvar and the viewing situation decide whether the HUD receives segments. The
// rifle-style and knife speeds differ here, so a mix-up between them changes the wish speed.
MoveParams params() {
    MoveParams p;
    p.air_accel = 1.0f;
    p.speed = 320.0f;
    p.speed_knife = 400.0f;
    return p;
}

MoveState airborne(float vx, float vy) {
    MoveState state;
    state.velocity = {vx, vy, 0};
    return state;
}

// Equal forward and side values ask for the diagonal, so the wish direction differs from the view
// direction and the two offsets can be told apart.
UserCmd forward_left(float yaw) {
    UserCmd command;
    command.yaw = yaw;
    command.forward = 127;
    command.side = -127;
    return command;
}

TEST(StrafeRing, NoRingOnTheGroundWithoutAKeyOrBelowOneUnitPerSecond) {
    MoveState ground = airborne(400, 0);
    ground.on_ground = true;
    EXPECT_FALSE(strafe_ring(ground, forward_left(0), params()));
    UserCmd jump_only;
    jump_only.jump = true;
    EXPECT_FALSE(strafe_ring(airborne(400, 0), jump_only, params())) << "no horizontal key held";
    // The speed limit is inclusive: 0.9 gives no ring, exactly 1.0 gives one.
    EXPECT_FALSE(strafe_ring(airborne(0.9f, 0), forward_left(0), params()));
    EXPECT_TRUE(strafe_ring(airborne(1.0f, 0), forward_left(0), params()));
}

TEST(StrafeRing, ZonesAndMarksMirrorAboutTheVelocityRelativeToTheView) {
    const MoveState state = airborne(500, 0);
    // A yaw other than 0 is needed to tell view-relative offsets from world angles; at 0 both
    // would be equal.
    const float yaw = 30;
    const UserCmd command = forward_left(yaw);
    const auto wish = wish_velocity(state, command, params());
    ASSERT_TRUE(wish);
    const auto angles = strafe_angles(500, wish->speed, params().air_accel);
    ASSERT_TRUE(angles);
    const auto ring = strafe_ring(state, command, params());
    ASSERT_TRUE(ring);
    // Flying along +x: the velocity's yaw is 0, so side +1's optimal mark
    // lies left of the velocity by the optimal angle.
    EXPECT_FLOAT_EQ(ring->optimal[0], -(angles->best_angle - yaw));
    // Side -1 mirrors the angle about the velocity, not about the view. With a best angle of 50
    // and yaw 30, the marks lie at -20 and 80.
    EXPECT_FLOAT_EQ(ring->optimal[1], -(-angles->best_angle - yaw));
    const float a = angles->min_angle - yaw, b = angles->best_angle - yaw, c = angles->max_angle - yaw;
    // Negating the angles reverses their order, so min and max put the smaller end first again, as
    // the start <= end rule below requires.
    EXPECT_EQ(ring->segments[0], (RingSegment{std::min(-a, -b), std::max(-a, -b), 0}));
    EXPECT_EQ(ring->segments[1], (RingSegment{std::min(-b, -c), std::max(-b, -c), 1}));
    EXPECT_EQ(ring->segments[2].kind, 0);
    EXPECT_EQ(ring->segments[3].kind, 1);
    for (const RingSegment& segment : ring->segments) EXPECT_LE(segment.start, segment.end);
    EXPECT_FLOAT_EQ(ring->velocity_offset, yaw);
    EXPECT_FLOAT_EQ(ring->wish_offset, yaw - std::atan2(wish->direction.y, wish->direction.x) * 57.29578f);
}

TEST(StrafeRing, MovingSlowerThanTheWishSpeedStartsTheLowerZonesAtTheVelocity) {
    // At 20 units per second the minimum angle is expected to be 0, so one edge of each side's
    // lower zone falls on the velocity, at 0 - 90 = -90. Whether that edge is the start or the end
    // depends on the side.
    const auto ring = strafe_ring(airborne(0, 20), forward_left(0), params());
    ASSERT_TRUE(ring);
    // The velocity points along +y: 90 degrees left of a view along +x.
    EXPECT_TRUE(ring->segments[0].start == -90.0f || ring->segments[0].end == -90.0f);
    EXPECT_TRUE(ring->segments[2].start == -90.0f || ring->segments[2].end == -90.0f);
}

TEST(StrafeRing, TheKnifeStillUsesTheLightningGunsAirAcceleration) {
    MoveState knife = airborne(500, 0);
    knife.weapon = 1;
    UserCmd command = forward_left(0);
    command.weapon = 1;
    MoveParams p = params();
    // The value is far from air_accel's 1.0, so using it by mistake would visibly move the optimal
    // mark.
    p.knife_air_accel = 50.0f;
    const auto wish = wish_velocity(knife, command, p);
    ASSERT_TRUE(wish);
    const auto expected = strafe_angles(500, wish->speed, p.air_accel);
    const auto ring = strafe_ring(knife, command, p);
    ASSERT_TRUE(ring && expected);
    EXPECT_FLOAT_EQ(ring->optimal[0], -expected->best_angle);
}

TEST(StrafeRing, TheStepFollowsTheCvarAndHidesForDemosAndSpectators) {
    testing::ClientHarness harness;
    auto app = harness.started();
    MoveState state = airborne(500, 0);
    app->held.forward = true;
    app->held.moveleft = true;
    strafe_ring_step(*app, state);
    EXPECT_FALSE(app->hud.strafe_segments) << "cg_strafehelper starts at 0";
    set_or_create_cvar(app->console, "cg_strafehelper", "1");
    strafe_ring_step(*app, state);
    EXPECT_TRUE(app->hud.strafe_segments);
    app->situation.spectator_view = true;
    // The previous step left segments in the HUD, so this step has to clear them, not merely skip
    // drawing new ones.
    strafe_ring_step(*app, state);
    EXPECT_FALSE(app->hud.strafe_segments);
    // Reset first, so that the demo flag alone must keep the segments away.
    app->situation.spectator_view = false;
    app->situation.watching_demo = true;
    strafe_ring_step(*app, state);
    EXPECT_FALSE(app->hud.strafe_segments);
}

}  // namespace
}  // namespace varlo
