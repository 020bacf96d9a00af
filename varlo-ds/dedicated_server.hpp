#pragma once

// Everything the running server is made of, as one record the main thread
// owns from start-up on: console, cvars, game, game files, host, the threads'
// channels and handles, and the main loop's own state. Entry points: the
// records DedicatedServer and MainLoopState. No behaviour lives here.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/channel.hpp"
#include "common/command_buffer.hpp"
#include "common/console.hpp"
#include "common/game_files.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"
#include "server/sim/visible_lists.hpp"
#include "varlo-ds/server_cvars.hpp"
#include "varlo-ds/backend_links.hpp"
#include "varlo-ds/console_input.hpp"
#include "server/sim/tick_rate.hpp"

namespace varlo {

// A cvar's name and value text.
using CvarPair = std::pair<std::string, std::string>;

// The most world time a pass may owe: a stalled server drops the rest
// instead of racing to catch up. A tick longer than that is still owed
// whole, or a server slower than four ticks a second would never tick.
inline constexpr std::chrono::milliseconds max_tick_budget{250};

// What the main loop carries from pass to pass besides the game itself.
struct MainLoopState {
    Instant last_pass_time{};               // the tick step of the pass before
    std::chrono::nanoseconds tick_budget{0};  // world time owed, see max_tick_budget
    TickStats stats;
    // Who each client slot's player sees, for the health and accuracy its
    // snapshots carry; rebuilt every few ticks, not every pass.
    VisibleLists visible;
};

// Everything start-up builds, owned by the main thread from then on.
struct DedicatedServer {
    Console console;
    ServerCvars cvars;
    GameState game;
    GameFiles game_files;
    Host host;
    std::uint16_t port = 0;  // the port actually bound
    // What the config and the command line asked of the server itself; the
    // first pass runs them before anything else.
    std::vector<GameCommand> pending_commands;
    // The settings the operator changed at start, which win over the mode's.
    std::vector<CvarPair> startup_overrides;
    Channel<std::string> console_lines;  // from the console input thread
    ConsoleInputThread console_input;
    BackendLinks backend;                // the backend threads' channels and shared records
    MainLoopState loop;
};

}  // namespace varlo
