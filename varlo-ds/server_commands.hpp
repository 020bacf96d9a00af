#pragma once

#include <string>
#include <string_view>

#include "common/command_buffer.hpp"
#include "common/console.hpp"
#include "varlo-ds/dedicated_server.hpp"
#include "varlo-ds/tick_rate.hpp"

namespace varlo {

// quit, status, kick, say and map, with their help texts, in that order.
void register_server_commands(Console& console);

// The first line of the "status" answer, which the launcher finds by its
// leading "map ".
std::string status_header(std::string_view map_name, float tick_rate, const TickStats& stats);

// The header, then one line per named client slot.
void print_status(DedicatedServer& server);

// Runs one of the server's own commands; false when the main loop must end
// (quit). Names the server does not know are dropped without a word.
bool handle_server_command(DedicatedServer& server, const GameCommand& command, Instant now);

}  // namespace varlo
