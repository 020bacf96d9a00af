#pragma once

// The client's console vocabulary: its own commands, which the console hands
// back as GameCommands for the frame loop to run, and its cvars, registered
// together in one fixed order. Entry point: register_client_vocabulary.

#include "common/console.hpp"
#include "varlo/main/app/client_cvars.hpp"

namespace varlo {

// Registers the client's commands and held-action pairs with the blocks of
// client cvars among them, the sound slots' cvars included; returns the
// handles the loop keeps. The local game's cvars come later.
ClientCvars register_client_vocabulary(Console& console);

}  // namespace varlo
