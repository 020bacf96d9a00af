#pragma once

// The client program as a whole: the launcher check, start-up, the frames
// until the window closes, the shutdown and the exit status. Entry points:
// client_main, client_game_command_handlers.

#include <span>
#include <string>

#include "varlo/main/app/game_commands.hpp"

namespace varlo {

// The exit status: 0 after the launcher check and after a normal end; 1
// after a fatal failure, which goes to standard error as "Error: " and its
// text once what was made has been released.
int client_main(std::span<const std::string> arguments);

// Every game command the program's frames run: connection, binds and
// configs, menus and window, maps, bots, practice, demos, cameras.
GameCommandHandlers client_game_command_handlers();

}  // namespace varlo
