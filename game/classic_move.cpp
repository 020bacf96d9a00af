#include <algorithm>

#include "game/move_rules.hpp"
#include "game/slide_move.hpp"

namespace varlo {

namespace {

void classic_jumps(MoveState& state, const MoveKeys& keys, const MoveParams& params) {
    const bool pressed = state.ms_since_jump_press <= 0;
    if (state.on_ground) {
        if (pressed || (keys.jump_down && params.autohop)) pmove_jump_velocity(state, params, params.jump_velocity);
        return;
    }
    // One chain jump per airborne stretch, and not right after the last jump.
    if (pressed && params.chain_jump && !state.air_jump_used && state.ms_since_jump >= params.jump_time_delta_min) {
        pmove_jump_velocity(state, params, params.jump_velocity);
        state.air_jump_used = true;
    }
}

void update_slide_budget(MoveState& state, const MoveParams& params, float dt_ms) {
    if (!params.crouch_slide) {
        state.slide_left_ms = 0;
    } else if (state.on_ground) {
        state.slide_left_ms = std::max(state.slide_left_ms - dt_ms, 0.0f);
    } else {
        state.slide_left_ms = std::min(state.slide_left_ms + 5.0f * dt_ms, params.crouch_slide_time);
    }
}

void classic_ground_move(MoveState& state, const MoveKeys& keys, const World& world, const MoveParams& params,
                         float p, float dt) {
    const bool sliding = state.crouched && state.slide_left_ms > 0;
    ground_friction(state, 100, sliding ? params.crouch_slide_friction : params.walk_friction, dt);

    const Vec3 wish = ground_wish(keys, state.ground_normal);
    const Vec3 dir = normalize(wish);
    float wishspeed = length(wish) * cmd_scale(keys.forward, keys.side, keys.up_scale, p);
    if (state.crouched) wishspeed = std::min(wishspeed, 0.75f * p);
    accelerate(state, dir, wishspeed, params.walk_accel, dt);
    pmove_clip_slide(state, world, params, dt);
}

void classic_air_move(MoveState& state, const MoveKeys& keys, const World& world, const MoveParams& params,
                      float p, float dt) {
    const Vec3 wish = air_wish(keys);
    const Vec3 dir = normalize(wish);
    const float wishspeed = length(wish) * cmd_scale(keys.forward, keys.side, keys.up_scale, p);
    accelerate(state, dir, wishspeed, params.air_accel, dt);
    if (state.ground_normal != Vec3{}) state.velocity = clip_velocity(state.velocity, state.ground_normal);
    pmove_step_slide_move(state, world, params, dt, true);
}

}  // namespace

void classic_move(MoveState& state, const MoveKeys& keys, const World& world, const MoveParams& params, float dt) {
    const float dt_ms = 1000.0f * dt;
    classic_jumps(state, keys, params);
    update_slide_budget(state, params, dt_ms);
    // A press is used by the first step after it arrives, or lost.
    state.ms_since_jump_press = ms_counter_cap;

    const float p = speed_parameter(state, params);
    if (state.on_ground) {
        classic_ground_move(state, keys, world, params, p, dt);
    } else {
        classic_air_move(state, keys, world, params, p, dt);
    }
}

}  // namespace varlo
