#include <algorithm>

#include "game/move_rules.hpp"
#include "game/slide_move.hpp"
#include "world/float_math.hpp"

namespace varlo {

namespace {

// How far the move keys are pushed, as a share of a full run.
float key_share(const MoveKeys& keys) {
    const float pushed = sqrt_f32(keys.forward * keys.forward + keys.side * keys.side);
    return std::min(pushed / 127.0f * 450.0f / 250.0f, 1.0f);
}

void knife_ground_move(MoveState& state, const MoveKeys& keys, const World& world, const MoveParams& params,
                       bool sliding, float dt) {
    const float friction = sliding && state.crouched ? params.crouch_slide_friction : params.knife_friction;
    ground_friction(state, params.knife_stop_speed, friction, dt);

    const Vec3 dir = normalize(ground_wish(keys, state.ground_normal));
    float stance = 1;
    if (state.crouched) stance = sliding ? 0.75f : params.knife_crouch_scale;
    const float wishspeed = params.speed_knife * stance * key_share(keys);
    accelerate(state, dir, wishspeed, params.knife_accel, dt);
    pmove_clip_slide(state, world, params, dt);
}

// A player falling onto an edge who would slide off it within the edgebug
// window keeps going sideways instead of landing, with the fall stopped.
void edgebug(MoveState& state, const World& world, const MoveParams& params) {
    MoveState landed = state;
    pmove_ground_trace(landed, world);
    if (!landed.on_ground) return;
    MoveState probe = landed;
    probe.velocity.z = 0;
    pmove_step_slide_move(probe, world, params, params.knife_edgebug / 2000.0f, false);
    probe.on_ground = false;
    pmove_ground_trace(probe, world);
    if (probe.on_ground) return;
    state.origin = probe.origin;
    state.velocity = {probe.velocity.x, probe.velocity.y, 0};
    state.ground_normal = {};
}

void knife_air_move(MoveState& state, const MoveKeys& keys, const World& world, const MoveParams& params,
                    bool may_air_jump, float dt) {
    const float dt_ms = 1000.0f * dt;
    // Only a key press gives the air jump; a wheel press is for landing.
    if (may_air_jump && state.ms_since_jump_press <= 0 && !state.scroll_press && params.chain_jump &&
        !state.air_jump_used && state.ms_since_jump >= params.jump_time_delta_min) {
        pmove_jump_velocity(state, params, params.knife_jump_velocity);
        state.air_jump_used = true;
    }
    state.slide_left_ms =
        params.crouch_slide ? std::min(state.slide_left_ms + 5.0f * dt_ms, params.crouch_slide_time) : 0.0f;
    state.ms_since_jump_press = std::min(state.ms_since_jump_press + dt_ms, ms_counter_cap);

    const Vec3 dir = normalize(air_wish(keys));
    const float wishspeed = params.speed_knife * key_share(keys);
    const float add = std::min(wishspeed, params.knife_air_wish_speed) - dot(state.velocity, dir);
    if (add > 0) state.velocity = state.velocity + dir * std::min(wishspeed * params.knife_air_accel * dt, add);

    if (state.ground_normal != Vec3{}) state.velocity = clip_velocity(state.velocity, state.ground_normal);
    const float fall_speed = state.velocity.z;
    pmove_step_slide_move(state, world, params, dt, true);
    if (fall_speed < -1 && params.knife_edgebug > 0) edgebug(state, world, params);
}

}  // namespace

void knife_move(MoveState& state, const MoveKeys& keys, const World& world, const MoveParams& params, float dt) {
    const float dt_ms = 1000.0f * dt;
    if (!state.on_ground) {
        knife_air_move(state, keys, world, params, true, dt);
        return;
    }
    // A press shortly before landing still jumps.
    if (state.ms_since_jump_press <= params.knife_jump_buffer) {
        pmove_jump_velocity(state, params, params.knife_jump_velocity);
        knife_air_move(state, keys, world, params, false, dt);
        return;
    }
    bool sliding = false;
    if (params.crouch_slide) {
        state.slide_left_ms = std::max(state.slide_left_ms - dt_ms, 0.0f);
        sliding = state.slide_left_ms > 0;
    } else {
        state.slide_left_ms = 0;
    }
    state.ms_since_jump_press = std::min(state.ms_since_jump_press + dt_ms, ms_counter_cap);
    knife_ground_move(state, keys, world, params, sliding, dt);
}

}  // namespace varlo
