#pragma once

// The game commands for practice bots: `addbot`, `kickbot`, `botmoveset`.
// In an offline practice game a bot is a player slot of the local game with
// a steering record; on a server it is a second client inside this one,
// joining that server. Entry points: offline_bot_slot, offline_bot_move,
// add_bot_commands.

#include <cstdint>
#include <optional>

#include "varlo/bots/bot_steer.hpp"
#include "varlo/main/app/game_commands.hpp"

namespace varlo {

struct GameState;

// Bots play in slots 1 to 63.
inline constexpr std::uint64_t last_bot_slot = 63;

// The lowest of slots 1 to 63 that is free or lies past the players; none
// when all are taken.
std::optional<std::uint64_t> offline_bot_slot(const GameState& game);

// The steering record a bot in that slot starts with: its generator seeded
// from the slot (never 0), no spell drawn yet.
BotMove offline_bot_move(std::uint64_t slot);

// Adds addbot, kickbot and botmoveset.
void add_bot_commands(GameCommandHandlers& handlers);

}  // namespace varlo
