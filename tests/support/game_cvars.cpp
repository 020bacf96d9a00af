/*
 * Registers the server cvars on the caller's console and gathers their handles into the one struct
 * a game takes.
 */
#include "tests/support/game_cvars.hpp"

#include "common/cvar.hpp"
#include "server/sim/game_mode.hpp"

namespace varlo::test {

// The mode's default comes from register_mode_cvar; the others are written out here.
GameCvarHandles register_game_cvar_handles(Console& console) {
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
