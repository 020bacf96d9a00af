#pragma once

// What the local game keeps beside its GameState from frame to frame: the
// game time not yet ticked and the tick figures. Records only; the local
// game's ticks (varlo/local_game/local_ticks) fill them.
// Entry point: LocalTicks.

#include <chrono>

#include "server/sim/tick_rate.hpp"

namespace varlo {

// The local game's time not yet ticked and its tick figures; they start
// again with a new local game.
struct LocalTicks {
    std::chrono::nanoseconds accumulator{0};
    TickStats stats;
};

}  // namespace varlo
