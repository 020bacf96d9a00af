#pragma once

// The record antilag keeps: per tick, the predicted position of every living
// player, oldest first, bounded in length. Plain data held by GameState;
// antilag.hpp fills and reads it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "world/vec.hpp"

namespace varlo {

// Where one living player stood in one tick, as shots are judged against it.
struct AntilagPosition {
    std::uint64_t slot = 0;
    Vec3 position;
    bool crouched = false;

    friend bool operator==(const AntilagPosition&, const AntilagPosition&) = default;
};

struct AntilagEntry {
    std::uint64_t time_us = 0;                // the game clock when the entry was taken
    std::vector<AntilagPosition> positions;  // slot order

    friend bool operator==(const AntilagEntry&, const AntilagEntry&) = default;
};

// Four seconds of ticks at the default tick rate, beyond any rewind cap in use.
inline constexpr std::size_t antilag_history_limit = 1000;

// The players' positions of the latest ticks.
struct AntilagHistory {
    std::deque<AntilagEntry> entries;  // oldest first, at most antilag_history_limit
};

}  // namespace varlo
