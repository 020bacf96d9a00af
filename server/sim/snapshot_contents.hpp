#pragma once

#include <cstdint>
#include <optional>

#include "game/wire.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/player.hpp"

namespace varlo {

// How other clients see the player in `slot`: its movement, view angles of
// its last command, the signs of that command's moves, its weapon and what
// the weapon is doing, its fight and life flags, its knife counters and lag.
EntityState entity_state(std::uint8_t slot, const Player& player);

// min(hits, shots) x 100 / shots, rounded down; none without shots.
std::optional<std::uint8_t> shot_accuracy(const ShotCounts& counts);

// The player's lightning-gun shots and hits in its running fight, or in its
// last one when it is not fighting.
ShotCounts fight_shot_counts(const Player& player);

// A slot in a snapshot's one-byte field where 255 means none: none also for
// a slot the byte cannot hold.
std::optional<std::uint8_t> snapshot_slot(std::optional<std::uint64_t> slot);

// Fills the snapshot's header values after the acknowledged command from
// the record of the player it is seen from (its own, or the followed one);
// the opponent's accuracy reads the opponent's record in the game.
void fill_viewer_header(Snapshot& snapshot, const GameState& state, const Player& viewer);

}  // namespace varlo
