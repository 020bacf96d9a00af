#pragma once

// Player input commands: picking the new ones of an input message
// (new_commands), making them safe to run (sanitised_command), running one
// for a player (run_player_command: it moves the player, then fires or
// respawns it) and running a message's new ones within the player's time
// allowance (run_player_commands). The client's own game runs its player's
// frame commands through run_player_command too, so both ends move and fire
// alike. Changes only the game state.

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

// Runs one command for the player in the slot: made safe, it moves the
// player by its whole 4 ms steps, is remembered as the player's last, then
// fires the weapon or, for a dead player, may bring it back. The weapon of a
// ranked fight is always the lightning gun. Does nothing for an empty or
// unknown slot; no command-number or time check.
void run_player_command(GameState& state, std::uint64_t slot, const UserCmd& command, const Console& console);

// Runs the commands of one input message that are newer than the player's
// last: each moves the player, then fires its weapon or, for a dead player,
// may bring it back. Does nothing for an empty slot.
void run_player_commands(GameState& state, std::uint64_t slot, std::span<const NumberedCmd> commands,
                         const Console& console);

}  // namespace varlo
