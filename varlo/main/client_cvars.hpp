#pragma once

// Interim: the client's vocabulary as start-up calls it. The full command
// and cvar tables replace this file.

#include "common/console.hpp"

namespace varlo {

struct ClientCvars {
    CvarHandle cl_backend = 0;
    CvarHandle timescale = 0;
    CvarHandle cl_menuglow = 0;
    CvarHandle cl_replays = 0;
    CvarHandle in_debugmouse = 0;
};

ClientCvars register_client_vocabulary(Console& console);

void set_practice_values(Console& console);

}  // namespace varlo
