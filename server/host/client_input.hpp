#pragma once

// A client's unreliable input: snapshot acknowledgements, commands for its
// player or spectator camera, and voice relayed to the players in range.
// Entry points: handle_client_input, handle_client_voice, snapshot_ack_newer.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo {

inline constexpr std::uint32_t max_camera_command_us = 200'000;
inline constexpr std::size_t min_voice_payload = 3;
inline constexpr std::size_t max_voice_payload = 402;

// Whether `next` is not older than `current` in the wrapping sequence space.
bool snapshot_ack_newer(std::uint32_t current, std::uint32_t next);

// One input message of a client: its acknowledgement is recorded, then its
// new commands move the spectator's camera or run for the player. A message
// the server does not accept is dropped whole.
void handle_client_input(Host& host, GameState& game, const Console& console, std::size_t slot,
                         std::span<const std::uint8_t> payload);

// Game time the main loop dropped after a stall was still real time for the
// clients, whose commands for it arrive all at once: it is taken off the
// command time every player and camera used, and what that cannot take back
// (one that joined shortly before the stall) widens its budget, so that
// those commands are not dropped as too many.
void credit_command_time(Host& host, GameState& game, std::chrono::nanoseconds dropped);

// Relays a player's voice packet, its client number in front, to the other
// players within sv_voice_range, while its budget allows.
void handle_client_voice(Host& host, const GameState& game, const Console& console, std::size_t slot,
                         std::span<const std::uint8_t> payload, Instant now);

}  // namespace varlo
