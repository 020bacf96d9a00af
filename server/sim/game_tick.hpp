#pragma once

// The game's life cycle: start_game on a loaded map, add_player and
// remove_player, install_world for a map change, and game_tick, one server
// tick of the rules (respawns, fight time-outs, the clock, lag estimates,
// antilag). The game clock moves only here, by the tick length the caller
// gives; nothing reads the system clock or the network.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "game/game_rules.hpp"
#include "game/move_params.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// A player's lag estimate never goes beyond this.
inline constexpr std::uint32_t max_lag_us = 50'000;

// A new game on a freshly loaded map, and the line to log about the map
// (one without spawn points), once for this load.
struct GameStart {
    GameState state;
    std::optional<std::string> log_line;
};

// new_game_state, with the map's log line.
GameStart start_game(World world, const GameCvars& cvars, std::chrono::system_clock::time_point wall_now);

// A fresh player in the slot (whatever it held before), joining now and
// placed at a random free spawn point; returns that point.
Spawn add_player(GameState& state, std::uint64_t slot, const Console& console);

// Ends the slot's fight as lost and empties the slot; its body stays.
void remove_player(GameState& state, std::uint64_t slot);

struct PlacedPlayer {
    std::uint64_t slot = 0;
    Spawn spawn;
};

struct MapChange {
    std::vector<PlacedPlayer> placed;     // slot order; empty on a map without spawn points
    std::optional<std::string> log_line;  // about the new map, once for this load
};

// Puts the new map in force under the players: forgets the rewind history,
// destroyed bodies and checkpoints, then (on a map with spawn points) places
// every player anew, in slot order, and forgets the bodies. On a map without
// spawn points everyone stays where it stood.
MapChange install_world(GameState& state, World world, const Console& console);

// The rules of one server tick: forced respawns, fight time-outs, the clock
// moving on by the tick length, the players' lag and the rewind history.
void game_tick(GameState& state, std::chrono::nanoseconds tick_length, const Console& console);

}  // namespace varlo
