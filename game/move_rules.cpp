#include "game/move_rules.hpp"

#include <algorithm>
#include <cmath>

#include "game/slide_move.hpp"
#include "world/float_math.hpp"

namespace varlo {

MoveKeys move_keys(const UserCmd& cmd, bool locked) {
    MoveKeys keys;
    keys.yaw_radians = cmd.yaw * degrees_to_radians;
    keys.pitch_radians = cmd.pitch * degrees_to_radians;
    if (locked) return keys;
    keys.forward = static_cast<float>(cmd.forward);
    keys.side = static_cast<float>(cmd.side);
    if (cmd.jump) keys.up_scale = 127;
    if (cmd.crouch) keys.up_scale = -127;
    keys.noclip_up = 127.0f * static_cast<float>(static_cast<int>(cmd.jump) - static_cast<int>(cmd.crouch));
    keys.jump_down = cmd.jump;
    return keys;
}

float cmd_scale(float f, float s, float u, float p) {
    const float m = std::max({std::fabs(f), std::fabs(s), std::fabs(u)});
    if (m == 0) return 0;
    return m * p / (127.0f * sqrt_f32(f * f + s * s + u * u));
}

float speed_parameter(const MoveState& state, const MoveParams& params) {
    if (state.crouched) return state.slide_left_ms > 0 ? params.speed : params.crouch_speed;
    return state.weapon == weapon_knife ? params.speed_knife : params.speed;
}

void accelerate(MoveState& state, const Vec3& dir, float wishspeed, float accel, float dt) {
    const float add = wishspeed - dot(state.velocity, dir);
    if (add > 0) state.velocity = state.velocity + dir * std::min(wishspeed * accel * dt, add);
}

void ground_friction(MoveState& state, float control, float friction, float dt) {
    const Vec3& v = state.velocity;
    const float speed = sqrt_f32(v.x * v.x + v.y * v.y);
    if (speed < 1) {
        state.velocity.x = 0;
        state.velocity.y = 0;
        return;
    }
    const float slowed = std::max(speed - std::max(speed, control) * friction * dt, 0.0f);
    state.velocity = state.velocity * (slowed / speed);
}

Vec3 ground_wish(const MoveKeys& keys, const Vec3& ground_normal) {
    const float c = cos_f32(keys.yaw_radians);
    const float s = sin_f32(keys.yaw_radians);
    const Vec3 forward = normalize(clip_velocity({c, s, 0}, ground_normal));
    const Vec3 right = normalize(clip_velocity({s, -c, 0}, ground_normal));
    return {forward.x * keys.forward + right.x * keys.side, forward.y * keys.forward + right.y * keys.side, 0};
}

Vec3 air_wish(const MoveKeys& keys) {
    const float c = cos_f32(keys.yaw_radians);
    const float s = sin_f32(keys.yaw_radians);
    return {c * keys.forward + s * keys.side, s * keys.forward - c * keys.side, 0};
}

}  // namespace varlo
