#include "game/pmove.hpp"

#include <algorithm>
#include <cstdint>

#include "game/move_rules.hpp"
#include "game/slide_move.hpp"
#include "world/float_math.hpp"
#include "world/trace.hpp"

namespace varlo {

namespace {

// A two-phase timer: the current weapon's drop time, then the new weapon's
// raise time. A locked player finishes a running drop by raising the same
// weapon again.
void switch_weapon(MoveState& state, const UserCmd& cmd, const MoveParams& params, float dt_ms) {
    float t = state.weapon_timer - dt_ms;
    if (!(t > 0)) {
        if (!state.locked) {
            if (state.dropping) {
                state.weapon = cmd.weapon;
                t = t + weapon_times(params, state.weapon).raise_ms;
                state.dropping = false;
            } else if (cmd.weapon != state.weapon) {
                t = t + weapon_times(params, state.weapon).drop_ms;
                state.dropping = true;
                if (t <= 0) {
                    state.weapon = cmd.weapon;
                    state.dropping = false;
                    t = t + weapon_times(params, state.weapon).raise_ms;
                }
            } else {
                t = 0;
            }
        } else if (state.dropping) {
            t = t + weapon_times(params, state.weapon).raise_ms;
            state.dropping = false;
        } else {
            t = 0;
        }
    }
    state.weapon_timer = t > 0 ? t : 0;
}

void update_crouch(MoveState& state, const UserCmd& cmd, const World& world) {
    if (cmd.crouch && !state.locked) {
        state.crouched = true;
    } else if (state.crouched) {
        // Stand up only where the standing box fits.
        if (!world.trace(state.origin, state.origin, player_mins, player_maxs_standing).start_solid) {
            state.crouched = false;
        }
    }
}

bool overlaps_pad(const JumpPad& pad, const MoveState& state) {
    const Vec3 maxs = player_maxs(state.crouched);
    return std::any_of(pad.brushes.begin(), pad.brushes.end(), [&](const Brush& brush) {
        return trace_brush(brush, state.origin, state.origin, player_mins, maxs).kind == BrushTrace::Kind::StartSolid;
    });
}

// Throws the player on the arc whose top is the pad's target, reached after
// the time a fall from that height would take.
void touch_jump_pads(MoveState& state, const World& world, const MoveParams& params) {
    if (!(params.gravity > 0)) return;
    for (const JumpPad& pad : world.jump_pads) {
        if (!overlaps_pad(pad, state)) continue;
        const float height = pad.target.z - pad.centre.z;
        if (!(height > 0)) continue;
        const float t = sqrt_f32(height / (params.gravity * 0.5f));
        const Vec3 offset = pad.target - pad.centre;
        const Vec3 flat{offset.x, offset.y, 0};
        const Vec3 dir = normalize(flat);
        const float flat_speed = length(flat) / t;
        state.velocity.x = dir.x * flat_speed;
        state.velocity.y = dir.y * flat_speed;
        state.velocity.z = params.gravity * t;
        state.on_ground = false;
        state.ground_normal = {};
        return;
    }
}

}  // namespace

void run_player_steps(MoveState& state, const UserCmd& cmd, const World& world, const MoveParams& params) {
    if (cmd.jump) {
        if ((!state.jump_held || cmd.jump_press) && !state.locked) {
            state.ms_since_jump_press = 0;
            state.scroll_press = state.jump_held;
        }
    } else if (cmd.jump_press && !state.locked) {
        state.ms_since_jump_press = 0;
        state.scroll_press = true;
    }
    state.jump_held = cmd.jump;

    // Summed wide so that a huge duration cannot wrap the account around.
    std::uint64_t account = std::uint64_t{state.step_time_us} + cmd.duration_us;
    while (account >= move_step_us) {
        account -= move_step_us;
        pmove_step(state, cmd, world, params, move_dt);
    }
    state.step_time_us = static_cast<std::uint32_t>(account);
}

void pmove_step(MoveState& state, const UserCmd& cmd, const World& world, const MoveParams& params, float dt) {
    const float dt_ms = 1000.0f * dt;
    switch_weapon(state, cmd, params, dt_ms);
    const MoveKeys keys = move_keys(cmd, state.locked);

    if (state.noclip) {
        noclip_move(state, keys, params, dt);
        return;
    }

    state.ms_since_jump = std::min(state.ms_since_jump + dt_ms, ms_counter_cap);
    state.ms_since_step = std::min(state.ms_since_step + dt_ms, ms_counter_cap);
    update_crouch(state, cmd, world);
    pmove_ground_trace(state, world);

    if (params.knife_csgo && state.weapon == weapon_knife && !state.locked) {
        knife_move(state, keys, world, params, dt);
    } else {
        classic_move(state, keys, world, params, dt);
    }

    pmove_ground_trace(state, world);
    touch_jump_pads(state, world, params);
    if (state.on_ground) state.air_jump_used = false;
}

}  // namespace varlo
