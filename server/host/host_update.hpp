#pragma once

// One host update: the network's events, the game's events, settings,
// votes and the periodic broadcast. Entry point: host_update.

#include <chrono>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo {

inline constexpr std::string_view settings_changed_line = "server settings changed: sent to all players";

// The host's whole network work between two world ticks: the socket polled
// and every connection event handled, the game's events turned into
// messages, changed movement settings sent, the vote checked, the periodic
// scores, spectators and info string, and followers of a vanished player
// re-targeted. `now` is used for every time comparison of the call;
// `wall_now` only for ban times. Returns the console lines in the order they
// arose.
std::vector<std::string> host_update(Host& host, GameState& game, Console& console, Instant now,
                                     std::chrono::system_clock::time_point wall_now);

}  // namespace varlo
