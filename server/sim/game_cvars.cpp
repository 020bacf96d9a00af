/*
 * Registers the game's settings with their defaults and gathers the handles into one record. The
 * values themselves stay in the console, so a later change is seen by whoever reads through a
 * handle.
 */
#include "server/sim/game_cvars.hpp"

#include "common/cvar.hpp"

namespace varlo {

GameCvars register_game_cvars(Console& console) {
    GameCvars cvars;
    cvars.tickrate = register_cvar(console, "sv_tickrate", "250",
                                   "server ticks per second (1-1000); 250 = one tick per 4 ms movement step");
    // At the default 250 ticks per second, 80 ms reaches 20 ticks back.
    cvars.antilag_maxms =
        register_cvar(console, "sv_antilag_maxms", "80",
                      "antilag rewinds hit checks at most this many ms (players with a higher ping lead the rest)");
    cvars.netmode = register_cvar(console, "sv_netmode", "q3",
                                  "q3 = classic (others up to date, antilag up to sv_antilag_maxms); source = "
                                  "cs style (others 2 ticks back, lag compensation up to sv_maxunlag)");
    // This default spans 250 ticks at the default tick rate; at 1000 ticks per second it spans
    // 1000, as many as antilag_history_limit keeps.
    cvars.maxunlag = register_cvar(console, "sv_maxunlag", "1000",
                                   "source netmode: lag compensation rewinds hit checks at most this many ms");
    // ranked_pair takes every value other than 0 as on, not just 1.
    cvars.ranked = register_cvar(console, "sv_ranked", "0",
                                 "1 = ranked server: fights between two competitive players change ratings "
                                 "(official servers; needs sv_rankedkey)");
    cvars.mode =
        register_cvar(console, "g_mode", "lgduel", "game mode, used from the next map load: lgduel / practice");
    cvars.move = register_move_cvars(console);
    cvars.rules = register_rule_cvars(console);
    return cvars;
}

}  // namespace varlo
