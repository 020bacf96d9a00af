/*
 * Registers the "replays" command and five cvars with their default texts, and returns the handles
 * by which start-up reaches the values.
 */
#include "varlo/main/client_cvars.hpp"

#include "common/command_buffer.hpp"
#include "common/cvar.hpp"

namespace varlo {

ClientCvars register_client_vocabulary(Console& console) {
    // A field without a registration below would keep its initial handle of 0.
    ClientCvars cvars;
    register_command(console, "replays", "open the replays");
    cvars.cl_backend = register_cvar(console, "cl_backend", "https://backend.varlo.gg", "backend");
    cvars.timescale = register_cvar(console, "timescale", "1", "time scale");
    cvars.cl_menuglow = register_cvar(console, "cl_menuglow", "1", "menu glow");
    cvars.cl_replays = register_cvar(console, "cl_replays", "1", "replays");
    cvars.in_debugmouse = register_cvar(console, "in_debugmouse", "0", "mouse log");
    return cvars;
}

void set_practice_values(Console&) {}

}  // namespace varlo
