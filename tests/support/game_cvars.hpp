#pragma once

#include "common/console.hpp"
#include "common/cvar.hpp"
#include "server/sim/game_mode.hpp"
#include "server/sim/game_state.hpp"

namespace varlo::test {

// The server cvars the game keeps handles of, with their defaults and no help
// texts: enough for a game that tests and benchmarks build without the
// dedicated server's start-up.
inline GameCvarHandles register_game_cvar_handles(Console& console) {
    return GameCvarHandles{
        .tickrate = register_cvar(console, "sv_tickrate", "250", ""),
        .antilag_maxms = register_cvar(console, "sv_antilag_maxms", "80", ""),
        .netmode = register_cvar(console, "sv_netmode", "q3", ""),
        .maxunlag = register_cvar(console, "sv_maxunlag", "1000", ""),
        .ranked = register_cvar(console, "sv_ranked", "0", ""),
        .mode = register_mode_cvar(console),
    };
}

}  // namespace varlo::test
