#pragma once

// The server's own console commands (quit, status, kick, say, map) and the
// handler the main loop runs them through, including quit's orderly
// shutdown. Entry points: register_server_commands, handle_server_command.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/command_buffer.hpp"
#include "common/console.hpp"
#include "varlo-ds/dedicated_server.hpp"
#include "server/sim/tick_rate.hpp"

namespace varlo {

// quit, status, kick, say and map, with their help texts, in that order.
void register_server_commands(Console& console);

// The first line of the "status" answer, which the launcher finds by its
// leading "map ".
std::string status_header(std::string_view map_name, float tick_rate, const TickStats& stats);

// The header, then one line per named client slot.
void print_status(DedicatedServer& server);

// "kick <client number>": the number is an optional '+' and digits that fit
// 64 bits; anything else gets the usage line.
void kick_client(DedicatedServer& server, std::span<const std::string> args, Instant now);

// The longest text the server's own "say" sends, in characters.
inline constexpr std::size_t server_say_max_chars = 300;

// The chat message of the server's own "say": the words joined by blanks,
// cleaned, with an empty sender name, cut between characters to fit one
// reliable message. Empty when no text is left.
std::string server_chat_message(std::span<const std::string> words);

// Sends the server's chat message to every client slot with a name, in slot
// order; nothing is printed, and the demo does not record it.
void say_to_everyone(DedicatedServer& server, std::span<const std::string> words, Instant now);

// Runs one of the server's own commands; false when the main loop must end
// (quit, which tells the clients, saves the demo, then stops and joins the
// console input and backend threads). Names the server does not know are
// dropped without a word.
bool handle_server_command(DedicatedServer& server, const GameCommand& command, Instant now);

}  // namespace varlo
