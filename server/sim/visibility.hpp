#pragma once

// Line of sight between two players (can_see_player), from traces in the
// world; the test behind the visible lists. Reads the game state only.

#include <cstdint>

#include "common/console.hpp"
#include "game/game_rules.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// Line of sight from the viewer's eye to the target's body: 20 point traces
// to a ring of points around the target at four heights, of which at most two
// may be blocked. False unless both slots hold living players and the target's
// origin is within the lightning gun's range of the eye.
bool can_see_player(const GameState& state, std::uint64_t viewer_slot, std::uint64_t target_slot,
                    const Console& console);

// The same with the rules already built, for callers testing many pairs.
bool can_see_player(const GameState& state, std::uint64_t viewer_slot, std::uint64_t target_slot,
                    const GameRules& rules);

// The same for two living players, from their movement states.
bool can_see_player(const World& world, const MoveState& viewer, const MoveState& target, const GameRules& rules);

}  // namespace varlo
