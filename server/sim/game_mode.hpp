#pragma once

// The game mode: apply_game_mode puts the mode named by g_mode in force at
// a map load by setting its preset's cvars; preset_allows_ranking reads the
// mode in force. The console is the only thing it touches besides the game.

#include "common/console.hpp"
#include "platform/result.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// Puts the mode named by g_mode (A-Z lower-cased, nothing trimmed) in force:
// the old preset's cvars go back to their defaults, then the new preset's
// values are set. The same mode again changes nothing, so values set by hand
// survive a map load. An unknown name restores g_mode to the current mode and
// fails; the game stays as it is.
Status apply_game_mode(GameState& state, Console& console);

// Whether fights of the mode in force may be ranked.
inline bool preset_allows_ranking(const GameState& state) { return state.preset.ranked; }

}  // namespace varlo
