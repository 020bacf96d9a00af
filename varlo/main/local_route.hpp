#pragma once

// Where the frame's command goes without a server: the offline practice
// bots steer first, then the command moves the local player in slot 0 of
// the local game, through the same player-command code the dedicated server
// runs. Entry points: frame_command_duration_us, run_local_command,
// takes_local_route, local_route.

#include <chrono>
#include <cstdint>

#include "common/console.hpp"
#include "game/move_records.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

struct ClientApp;

// The frame step in whole microseconds, at most one command's longest.
std::uint32_t frame_command_duration_us(std::chrono::nanoseconds step);

// One command for the slot of the local game, run as the server runs an
// input message's newest command; an empty or missing slot is left alone.
void run_local_command(GameState& game, std::uint64_t slot, const UserCmd& command, const Console& console);

struct ServerView;

// Whether the frame command goes to the local game: without a source, and
// while an online connection is not up yet (and no spectator camera flies).
bool takes_local_route(const ServerView& view);

// The offline bots (when slot 0 holds the local player), then the frame
// command with the frame's duration for slot 0.
void local_route(ClientApp& app, UserCmd command);

}  // namespace varlo
