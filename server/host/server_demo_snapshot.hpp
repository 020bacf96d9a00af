#pragma once

// The snapshot of the whole game a server demo stores. Entry point:
// server_demo_snapshot. Pure.

#include <span>

#include "game/wire.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// The whole game as a free camera sees it, for the server demo: numbered by
// the tick count (low 32 bits) at the game clock, no viewer statistics, the
// camera fresh at the map's first spawn point (the map's origin without
// one), the given player entities, and for each of them that still has a
// player record its health and recent accuracy.
Snapshot server_demo_snapshot(const GameState& game, std::span<const EntityState> entities);

}  // namespace varlo
