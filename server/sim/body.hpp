#pragma once

// Plain records of the bodies players leave behind (Body) and of those a
// shot destroyed since the host last looked (GoneBody). Held by GameState.

#include <cstdint>

#include "server/sim/game_time.hpp"
#include "world/vec.hpp"

namespace varlo {

// The corpse a player left behind when it was placed again.
struct Body {
    GameTime death_time;
    std::uint64_t slot = 0;
    Vec3 position;  // where the corpse lay at the placement

    friend bool operator==(const Body&, const Body&) = default;
};

// A corpse or body record destroyed since the host last looked.
struct GoneBody {
    std::uint64_t slot = 0;
    Vec3 position;

    friend bool operator==(const GoneBody&, const GoneBody&) = default;
};

}  // namespace varlo
