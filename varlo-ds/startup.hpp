#pragma once

// Building the server from its command line: console, cvars, game on
// "square", game files, server.cfg, the game mode, socket and host. Entry
// points: start_server and the cvar-pair helpers it uses. It starts no
// thread; the program starts them afterwards.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/console.hpp"
#include "varlo-ds/dedicated_server.hpp"

namespace varlo {

// Start-up ended the program's work: after the listing, or when the socket
// could not be bound.
struct StartupStop {
    int exit_status = 0;
};

using Startup = std::variant<StartupStop, DedicatedServer>;

// Builds the server from its arguments (after the program's path): the
// console with the server's commands and cvars, the game on "square", the
// game files, server.cfg (quietly) and the command line, the game mode, the
// socket and the host. `--info` as the first argument prints the listing
// instead. Starts no thread.
Startup start_server(std::span<const std::string> arguments, Instant now,
                     std::chrono::system_clock::time_point wall_now);

// Every cvar as (name, value), in table order.
std::vector<CvarPair> cvar_pairs(const Console& console);

// The pairs of `after` that `before` does not hold with the same value.
std::vector<CvarPair> changed_pairs(const std::vector<CvarPair>& before, const std::vector<CvarPair>& after);

// A cvar's number clamped to low..high, whole; not a number counts as low.
std::uint64_t clamped_whole(float number, float low, float high);

}  // namespace varlo
