/*
 * Turns the viewed movement into the segments and marks of the strafe ring. strafe_ring_inputs
 * gathers what a frame needs, strafe_ring works the angles out from those values alone, and
 * strafe_ring_step puts them into the HudState. The ring's angles are degrees measured as view yaw
 * minus the direction's yaw, so 0 lies straight ahead of the view.
 */
#include "varlo/strafe_ring/strafe_ring.hpp"

#include <algorithm>
#include <cmath>

#include "game/aim.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/input_commands.hpp"
#include "varlo/online/snapshot_intake.hpp"

namespace varlo {

namespace {

constexpr float degrees_per_radian = 57.29578f;

float yaw_of(float x, float y) { return std::atan2(y, x) * degrees_per_radian; }

// Negating swaps which angle is the smaller, so the ends are sorted again: 10 and 30 become a
// segment from -30 to -10.
RingSegment zone(float a, float b, std::uint8_t kind) { return RingSegment{std::min(-a, -b), std::max(-a, -b), kind}; }

}  // namespace

std::optional<StrafeRing> strafe_ring(const MoveState& viewed, const UserCmd& probe, const MoveParams& params) {
    const std::optional<WishVelocity> wish = wish_velocity(viewed, probe, params);
    if (!wish) return std::nullopt;
    const float speed = std::sqrt(viewed.velocity.x * viewed.velocity.x + viewed.velocity.y * viewed.velocity.y);
    const std::optional<StrafeAngles> angles = strafe_angles(speed, wish->speed, params.air_accel);
    if (!angles) return std::nullopt;
    const float velocity_yaw = yaw_of(viewed.velocity.x, viewed.velocity.y);
    const float view_yaw = probe.yaw;
    StrafeRing ring;
    for (std::size_t index = 0; index < 2; ++index) {
        const float side = index == 0 ? 1.0f : -1.0f;
        // With velocity yaw 90, view yaw 80 and a best angle of 40, b is 50 on side +1 and -30 on
        // side -1, so the marks are -50 and 30. The sums are not wrapped to one turn.
        const float a = side * angles->min_angle + velocity_yaw - view_yaw;
        const float b = side * angles->best_angle + velocity_yaw - view_yaw;
        const float c = side * angles->max_angle + velocity_yaw - view_yaw;
        ring.segments[index * 2] = zone(a, b, 0);
        ring.segments[index * 2 + 1] = zone(b, c, 1);
        ring.optimal[index] = -b;
    }
    ring.wish_offset = view_yaw - yaw_of(wish->direction.x, wish->direction.y);
    ring.velocity_offset = view_yaw - velocity_yaw;
    return ring;
}

StrafeRingInputs strafe_ring_inputs(const ClientApp& app, const MoveState& viewed) {
    StrafeRingInputs inputs;
    inputs.shown = app.console[app.cvars.cg_strafehelper].number != 0.0f && !app.situation.watching_demo &&
                   !app.situation.spectator_view;
    // The other fields stay at their defaults here, so shown must be checked before they are used.
    if (!inputs.shown) return inputs;
    inputs.viewed = viewed;
    inputs.probe = frame_command(app, 0);
    inputs.params = current_move_params(app);
    return inputs;
}

void strafe_ring_step(HudState& hud, const StrafeRingInputs& inputs) {
    // Cleared first, so both early returns leave no segments; the marks and offsets then keep
    // their older values.
    hud.strafe_segments.reset();
    if (!inputs.shown) return;
    const std::optional<StrafeRing> ring = strafe_ring(inputs.viewed, inputs.probe, inputs.params);
    if (!ring) return;
    hud.strafe_segments = ring->segments;
    hud.strafe_optimal = ring->optimal;
    hud.strafe_wish_offset = ring->wish_offset;
    hud.strafe_velocity_offset = ring->velocity_offset;
}

void strafe_ring_step(ClientApp& app, const MoveState& viewed) {
    strafe_ring_step(app.hud, strafe_ring_inputs(app, viewed));
}

}  // namespace varlo
