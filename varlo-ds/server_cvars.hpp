#pragma once

// The cvars the dedicated server program itself owns (port, client limits,
// master, ranked key, testing network conditions) and the gameplay cvars it
// registers for the game. Entry points: register_program_cvars,
// register_gameplay_cvars. Registration only; nothing here reads a value.

#include <string_view>

#include "common/console.hpp"
#include "net/net_simulator_cvars.hpp"
#include "server/backend/backend_address.hpp"

namespace varlo {

// The handles of the program's own cvars; those the game reads are the
// game's own (server/sim/game_cvars.hpp) and registered right after these.
struct ServerCvars {
    CvarHandle port = 0;            // net_port
    CvarHandle maxclients = 0;      // sv_maxclients
    CvarHandle maxspectators = 0;   // sv_maxspectators
    SimulatorCvars simulator{};     // net_fakelag, net_fakejitter, net_fakeloss
    CvarHandle public_listing = 0;  // sv_public
    CvarHandle master = 0;          // sv_master
    CvarHandle ranked_key = 0;      // sv_rankedkey, secret
};

// The nine cvars of the program itself; the ranked key is marked secret
// before anything can show it.
ServerCvars register_program_cvars(Console& console);

}  // namespace varlo
