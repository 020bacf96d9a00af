#pragma once

// The game commands that move configs around: writeconfig (a named config
// in the cfg folder), loadconfig, sharecode and loadcode (the clipboard's
// share codes), sendconfig (to another player on the server, in pieces the
// server relays) and importclassic (the classic game's own config files).
// A loaded config is never run here: it waits in the load dialog
// (pending_config) for the player to pick its parts. The six bind commands
// are the game-command step's own (varlo/binds/bind_commands.hpp).
// Entry point: add_bind_config_commands.

#include "varlo/main/app/game_commands.hpp"

namespace varlo {

// Adds the six commands' handlers to the table.
void add_bind_config_commands(GameCommandHandlers& handlers);

}  // namespace varlo
