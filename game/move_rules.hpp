#pragma once

#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

// The parts of one movement step that differ between noclip flight, the
// classic rules and the knife rules, with the formulas they share. Client and
// server must agree on every operation here, in this order.

// A command's move keys as movement reads them: nothing while locked.
struct MoveKeys {
    float forward = 0;
    float side = 0;
    // 127 for jump, -127 for crouch (crouch wins), 0 for neither.
    float up_scale = 0;
    // 127 x (jump - crouch): the vertical push of noclip flight.
    float noclip_up = 0;
    bool jump_down = false;
    float yaw_radians = 0;
    float pitch_radians = 0;
};

MoveKeys move_keys(const UserCmd& cmd, bool locked);

// m x p / (127 x |(f, s, u)|) with m the largest key; 0 with every key up.
float cmd_scale(float f, float s, float u, float p);

// The speed p of the classic rules: the crouch speed while crouched (the run
// speed during a crouch slide), else the run speed of the weapon held.
float speed_parameter(const MoveState& state, const MoveParams& params);

// Adds speed along dir up to wishspeed, at most wishspeed x accel x dt.
void accelerate(MoveState& state, const Vec3& dir, float wishspeed, float accel, float dt);

// Slows the horizontal speed; below control the slowdown is as at control.
// Stops a player slower than 1 unit per second outright.
void ground_friction(MoveState& state, float control, float friction, float dt);

// The keys' direction along the ground plane (z dropped, not normalised).
Vec3 ground_wish(const MoveKeys& keys, const Vec3& ground_normal);

// The keys' direction in the horizontal plane (not normalised).
Vec3 air_wish(const MoveKeys& keys);

// Noclip flight for one step: no timers, traces or jump pads.
void noclip_move(MoveState& state, const MoveKeys& keys, const MoveParams& params, float dt);

// The classic rules, with the lightning gun (or the knife when its own rules
// are off).
void classic_move(MoveState& state, const MoveKeys& keys, const World& world, const MoveParams& params, float dt);

// The knife rules: buffered ground jumps, capped air speed and edgebugs.
void knife_move(MoveState& state, const MoveKeys& keys, const World& world, const MoveParams& params, float dt);

}  // namespace varlo
