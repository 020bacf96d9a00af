#include <algorithm>

#include "game/move_rules.hpp"
#include "world/float_math.hpp"

namespace varlo {

void noclip_move(MoveState& state, const MoveKeys& keys, const MoveParams& params, float dt) {
    // Flight brakes harder than walking, in all three directions.
    const float speed = length(state.velocity);
    if (speed < 1) {
        state.velocity = {};
    } else {
        const float slowed = std::max(speed - std::max(speed, 100.0f) * params.walk_friction * 1.5f * dt, 0.0f);
        state.velocity = state.velocity * (slowed / speed);
    }

    const float cy = cos_f32(keys.yaw_radians);
    const float sy = sin_f32(keys.yaw_radians);
    const float cp = cos_f32(keys.pitch_radians);
    const float sp = sin_f32(keys.pitch_radians);
    const Vec3 forward{cy * cp, sy * cp, -sp};
    const Vec3 right{sy, -cy, 0};
    const Vec3 wish = keys.forward * forward + keys.side * right + Vec3{0, 0, keys.noclip_up};

    const Vec3 dir = normalize(wish);
    const float wishspeed = length(wish) * cmd_scale(keys.forward, keys.side, keys.up_scale, params.speed);
    accelerate(state, dir, wishspeed, params.walk_accel, dt);
    state.origin = state.origin + state.velocity * dt;
    state.on_ground = false;
}

}  // namespace varlo
