#pragma once

// The scoreboard's free pointer: the scoreboard pinned open with the cursor
// let go, and the row it points at. The input routing sets and releases it;
// the overlays read it.
// Entry point: ScoreboardPointer.

#include <cstdint>

namespace varlo {

struct ScoreboardPointer {
    bool active = false;
    std::uint8_t selection = 0;
};

}  // namespace varlo
