#pragma once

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
inline constexpr float voice_tokens_per_second = 50;

// Whether `next` is not older than `current` in the wrapping sequence space.
bool snapshot_ack_newer(std::uint32_t current, std::uint32_t next);

// One input message of a client: its acknowledgement is recorded, then its
// new commands move the spectator's camera or run for the player. A message
// the server does not accept is dropped whole.
void handle_client_input(Host& host, GameState& game, const Console& console, std::size_t slot,
                         std::span<const std::uint8_t> payload);

// Draws one token from the slot's voice budget, refilled for the time since
// its last use; false when none is left.
bool take_voice_token(VoiceBudget& budget, Instant now);

// Relays a player's voice packet, its client number in front, to the other
// players within sv_voice_range, while its budget allows.
void handle_client_voice(Host& host, const GameState& game, const Console& console, std::size_t slot,
                         std::span<const std::uint8_t> payload, Instant now);

}  // namespace varlo
