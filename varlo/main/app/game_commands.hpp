#pragma once

// The frame's game-command step: the whole queue taken at once and each
// command run by its name. Held actions and the flag commands are handled
// here; every other command goes to its family's handler in the table,
// which grows as those families land (a word with no handler is dropped
// silently, as the console already refused unknown words). `quit` stops the
// step at once and asks for the shutdown.
// Entry points: GameCommandHandlers, run_game_commands.

#include <functional>
#include <map>
#include <string>

#include "common/command_buffer.hpp"

namespace varlo {

struct ClientApp;

using GameCommandHandler = std::function<void(ClientApp& app, const GameCommand& command)>;
using GameCommandHandlers = std::map<std::string, GameCommandHandler, std::less<>>;

enum class CommandStepEnd { went_on, quit };

// Clears the lookat and capture requests, then runs the queue in order.
CommandStepEnd run_game_commands(ClientApp& app, const GameCommandHandlers& handlers);

}  // namespace varlo
