#pragma once

// The game rules and movement parameters that the game reads on every
// command and shot, built from the cvars only when one has changed since the
// last build (the console's cvar stamp tells). Entry points:
// current_game_rules, current_move_params. The same values as
// game_rules_from_cvars and move_params_from_cvars give at that moment.

#include "common/console.hpp"
#include "game/game_rules.hpp"
#include "game/move_params.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

GameRules current_game_rules(GameState& state, const Console& console);
MoveParams current_move_params(GameState& state, const Console& console);

}  // namespace varlo
