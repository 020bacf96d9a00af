#pragma once

// The client's prediction of its own player: each sent command moves it at
// once, each snapshot sets it back to the server's state and replays the
// commands not yet applied, counting mispredictions.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "game/command_ring.hpp"
#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "world/world.hpp"

namespace varlo {

// The client's own player, moved at once by every command it sends and set
// back to the server's state by every snapshot, with the commands the server
// has not applied yet run again on top.
struct Prediction {
    CommandRing ring;                   // unacknowledged commands, oldest first
    std::optional<MoveState> state;     // after the newest command; none until a snapshot gives one
    std::uint32_t mispredictions = 0;   // acknowledged commands predicted differently from the server
    float last_error = 0;               // origin distance at the last counted misprediction
};

// Wrapping comparison of command numbers: a is not newer than b when
// (b - a) mod 2^32 is below 0x7fffffff.
constexpr bool command_not_newer(std::uint32_t a, std::uint32_t b) { return b - a < 0x7fffffffu; }

// Moves the predicted state by one new command (when there is a world and a
// state) and records the command with the state after it. Call once per sent
// command, in sending order.
void predict_command(Prediction& prediction, std::uint32_t number, const UserCmd& cmd, const World* world,
                     const MoveParams& params);

// Counts a misprediction when the acknowledged command's predicted state
// differs from the server's (unless the server placed the player or changed
// its lock), drops the applied commands and replays the rest from the
// server's state.
void reconcile_prediction(Prediction& prediction, std::uint32_t acknowledged, const MoveState& server_state,
                          const World& world, const MoveParams& params);

// Back to the start: no commands, no state, no counts.
void reset_prediction(Prediction& prediction);

}  // namespace varlo
