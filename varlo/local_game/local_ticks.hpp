#pragma once

// The local game's world ticks, run in every frame whether or not it is in
// play: the frame's game time is banked, at most a quarter second of it,
// and paid out in whole ticks of 1/sv_tickrate through the same game_tick
// the dedicated server runs (forced respawns, fight-lock ends, the clock,
// lag estimates, the rewind history); the tick figures are measured as the
// server measures them. Then the bodies the game removed join the frame's
// list. Players move only by their commands, not here.
// Its record is LocalTicks (records/local_game_records.hpp).
// Entry points: max_tick_bank, bank_ticks, run_due_ticks.

#include <chrono>
#include <cstdint>

#include "varlo/local_game/records/local_game_records.hpp"

namespace varlo {

struct ClientApp;

// A slow frame catches up at most this much game time (or one interval,
// when an interval is longer, so that slow tick rates still tick); the rest
// is dropped, so a stall never snowballs into ever longer catch-up frames.
inline constexpr std::chrono::nanoseconds max_tick_bank = std::chrono::milliseconds(250);

// Adds the step to the bank (capped) and takes out every whole interval;
// returns how many ticks are due.
std::uint32_t bank_ticks(std::chrono::nanoseconds& accumulator, std::chrono::nanoseconds step,
                         std::chrono::nanoseconds interval);

// The frame's due ticks of the local game with `step` of game time; the
// ticks run.
std::uint32_t run_due_ticks(ClientApp& app, std::chrono::nanoseconds step);

}  // namespace varlo
