#pragma once

// The parts of the movement step that meet the world: clipping velocity
// against planes, jumping, finding the ground, and the slide and step moves
// that trace the player's box.

#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

// Ground under the player must face up at least this much to stand on.
inline constexpr float walkable_normal_z = 0.7f;

// v turned along the plane of n, pushed off it by a thousandth so that the box
// does not graze the plane again: b = dot(v, n) made 0.1% larger when negative
// and 0.1% smaller otherwise; the result is v - n * b.
Vec3 clip_velocity(const Vec3& v, const Vec3& n);

// The vertical speed of a jump of base speed v: the chain-jump bonus shrinks
// over the chain window after the last jump, the step-jump bonus follows a
// step up by less than 50 ms.
float jump_speed(const MoveState& state, const MoveParams& params, float v);

// Sets on_ground and ground_normal from a short trace down, and puts a player
// who lands on walkable ground onto it.
void pmove_ground_trace(MoveState& state, const World& world);

// Starts a jump of the given base speed.
void pmove_jump_velocity(MoveState& state, const MoveParams& params, float base_speed);

// The ground move: the velocity turned along the ground plane at its full
// speed, then a step-slide move without gravity.
void pmove_clip_slide(MoveState& state, const World& world, const MoveParams& params, float dt);

// A slide move that also tries the same move from step_height higher and
// steps back down.
void pmove_step_slide_move(MoveState& state, const World& world, const MoveParams& params, float dt, bool with_gravity);

// Moves the box along its velocity for dt, sliding along what it hits (at
// most 4 traces, 5 clip planes). True when a trace hit something.
bool pmove_slide_move(MoveState& state, const World& world, float gravity, float dt, bool with_gravity);

}  // namespace varlo
