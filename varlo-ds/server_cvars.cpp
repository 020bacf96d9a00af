/*
 * Registers the program's own settings with their defaults as text and collects the handles in one
 * struct, through which values are looked up in the console later.
 */
#include "varlo-ds/server_cvars.hpp"

#include "common/cvar.hpp"

namespace varlo {

ServerCvars register_program_cvars(Console& console) {
    ServerCvars cvars;
    cvars.port = register_cvar(console, "net_port", "27950", "udp port the server listens on");
    cvars.maxclients = register_cvar(console, "sv_maxclients", "8", "most players at once (read at startup)");
    cvars.maxspectators = register_cvar(console, "sv_maxspectators", "8",
                                        "most spectators at once, on top of the players (read at startup)");
    // Returns a group of handles, which each pass of the main loop that reaches its ticks uses to
    // set the network simulator.
    cvars.simulator = register_server_simulator_cvars(console);
    cvars.public_listing = register_cvar(console, "sv_public", "1", "1 = list this server in the server browser");
    cvars.master = register_cvar(console, "sv_master", default_master_address,
                                 "address of the master server (the varlo backend) that lists servers");
    cvars.ranked_key = register_cvar(console, "sv_rankedkey", "",
                                     "the backend's secret ranked key (VARLO_RANKED_KEY), only on official servers");
    // Marking needs the handle, so it follows registration, but it comes before the return so that
    // no caller gets the handle unmarked.
    mark_cvar_secret(console, cvars.ranked_key);
    return cvars;
}

}  // namespace varlo
