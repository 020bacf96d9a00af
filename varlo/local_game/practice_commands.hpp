#pragma once

// The game commands on the local player and its practice tools: `respawn`,
// `god`, `noclip`, `strafehelper`, `setviewpos`, `savepos`, `loadpos`,
// `weapon`, `weapnext`, `weapprev`. Offline they act on slot 0 of the local
// game; on a server the ones the server decides are sent to it instead.
// Entry points: add_practice_commands.

#include "varlo/main/app/game_commands.hpp"

namespace varlo {

// Adds the ten commands' handlers to the table.
void add_practice_commands(GameCommandHandlers& handlers);

}  // namespace varlo
