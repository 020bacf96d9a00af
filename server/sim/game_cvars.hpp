#pragma once

// The cvars the game reads, registered in one place so that the dedicated
// server, the client's offline practice and the tests get the same names,
// defaults and help texts. Entry point: register_game_cvars; a GameState
// keeps the returned record and reads through it at each use.

#include "common/console.hpp"
#include "game/game_rules.hpp"
#include "game/move_params.hpp"

namespace varlo {

// The handles of every cvar the game reads, in registration order.
struct GameCvars {
    CvarHandle tickrate = 0;       // sv_tickrate
    CvarHandle antilag_maxms = 0;  // sv_antilag_maxms
    CvarHandle netmode = 0;        // sv_netmode
    CvarHandle maxunlag = 0;       // sv_maxunlag
    CvarHandle ranked = 0;         // sv_ranked
    CvarHandle mode = 0;           // g_mode
    MoveCvars move{};
    RuleCvars rules{};
};

// Registers sv_tickrate, sv_antilag_maxms, sv_netmode, sv_maxunlag,
// sv_ranked and g_mode, then the movement and the game-rule cvars.
GameCvars register_game_cvars(Console& console);

}  // namespace varlo
