#pragma once

// A spectator or a newcomer joining the game as a player. Entry points:
// join_game, handle_join.

#include <cstddef>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo {

// Makes a spectator, or a newly connected client, a player at a random
// spawn point. The caller has checked that a player place is free.
void join_game(Host& host, GameState& game, std::size_t client, const Console& console, Instant now,
               std::vector<std::string>& log);

// A spectator's "join": refused while already playing or with every player
// place taken.
void handle_join(Host& host, GameState& game, std::size_t client, const Console& console, Instant now,
                 std::vector<std::string>& log);

}  // namespace varlo
