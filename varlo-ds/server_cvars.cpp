#include "varlo-ds/server_cvars.hpp"

#include "common/cvar.hpp"
#include "server/sim/game_mode.hpp"

namespace varlo {

ServerCvars register_program_cvars(Console& console) {
    ServerCvars cvars;
    cvars.port = register_cvar(console, "net_port", "27950", "udp port the server listens on");
    cvars.maxclients = register_cvar(console, "sv_maxclients", "8", "most players at once (read at startup)");
    cvars.maxspectators = register_cvar(console, "sv_maxspectators", "8",
                                        "most spectators at once, on top of the players (read at startup)");
    cvars.simulator = register_server_simulator_cvars(console);
    cvars.public_listing = register_cvar(console, "sv_public", "1", "1 = list this server in the server browser");
    cvars.master = register_cvar(console, "sv_master", default_master_address,
                                 "address of the master server (the varlo backend) that lists servers");
    cvars.ranked_key = register_cvar(console, "sv_rankedkey", "",
                                     "the backend's secret ranked key (VARLO_RANKED_KEY), only on official servers");
    mark_cvar_secret(console, cvars.ranked_key);
    cvars.game.tickrate = register_cvar(console, "sv_tickrate", "250",
                                        "server ticks per second (1-1000); 250 = one tick per 4 ms movement step");
    cvars.game.antilag_maxms = register_cvar(
        console, "sv_antilag_maxms", "80",
        "antilag rewinds hit checks at most this many ms (players with a higher ping lead the rest)");
    cvars.game.netmode = register_cvar(console, "sv_netmode", "q3",
                                       "q3 = classic (others up to date, antilag up to sv_antilag_maxms); source = "
                                       "cs style (others 2 ticks back, lag compensation up to sv_maxunlag)");
    cvars.game.maxunlag = register_cvar(console, "sv_maxunlag", "1000",
                                        "source netmode: lag compensation rewinds hit checks at most this many ms");
    cvars.game.ranked = register_cvar(console, "sv_ranked", "0",
                                      "1 = ranked server: fights between two competitive players change ratings "
                                      "(official servers; needs sv_rankedkey)");
    cvars.game.mode = register_mode_cvar(console);
    return cvars;
}

GameplayCvars register_gameplay_cvars(Console& console) {
    return {.move = register_move_cvars(console), .rules = register_rule_cvars(console)};
}

}  // namespace varlo
