#pragma once

// Player input commands: picking the new ones of an input message
// (new_commands), making them safe to run (sanitised_command) and running
// them for a player within its time allowance (run_player_commands): each
// moves the player, then fires or respawns it. Changes only the game state.

#include <cstdint>
#include <span>
#include <vector>

#include "common/console.hpp"
#include "game/move_records.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// One command covers at most this much time; a longer one is cut down.
inline constexpr std::uint32_t max_command_duration_us = 200'000;

// A player's commands may together cover at most the game time since it
// joined plus this allowance; later commands are dropped, so no client moves
// or fires faster than the game clock runs.
inline constexpr std::uint64_t command_time_allowance_us = 250'000;

// The commands numbered after `last` (within half the number space, so the
// numbers may wrap), oldest first.
std::vector<NumberedCmd> new_commands(std::uint32_t last, std::span<const NumberedCmd> commands);

// The command with its duration cut to the maximum, its angles replaced by
// the previous command's when either is not finite, and its pitch kept
// within straight up and straight down.
UserCmd sanitised_command(const UserCmd& command, const UserCmd& previous);

// Runs the commands of one input message that are newer than the player's
// last: each moves the player, then fires its weapon or, for a dead player,
// may bring it back. Does nothing for an empty slot.
void run_player_commands(GameState& state, std::uint64_t slot, std::span<const NumberedCmd> commands,
                         const Console& console);

}  // namespace varlo
