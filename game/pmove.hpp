#pragma once

// The movement step, shared bit for bit by client and server: run_player_steps
// applies one command in whole 4 ms steps, pmove_step is one step. Pure
// functions of state, command, world and parameters: no clock, no globals.

#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "world/world.hpp"

namespace varlo {

// Applies one command: records a new jump press, adds the command's duration
// to the step-time account and runs one step for every whole 4 ms in it. The
// remainder waits in step_time_us for the next command, so real time is never
// lost or doubled.
void run_player_steps(MoveState& state, const UserCmd& cmd, const World& world, const MoveParams& params);

// One movement step of dt seconds (every caller passes move_dt): weapon
// switch, then noclip flight or timers, crouching, ground, the classic or the
// knife rules, ground again and jump pads.
void pmove_step(MoveState& state, const UserCmd& cmd, const World& world, const MoveParams& params, float dt);

}  // namespace varlo
