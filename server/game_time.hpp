#pragma once

#include <compare>
#include <cstdint>

namespace varlo {

// A point on the game's own clock: the time since its GameState was created.
// The clock only moves by whole ticks, so every command run between two ticks
// sees the same value.
struct GameTime {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  // below 1 000 000 000

    friend auto operator<=>(const GameTime&, const GameTime&) = default;
};

// Seconds x 1 000 000 + nanoseconds / 1000 (wrapping only after half a
// million years of play).
constexpr std::uint64_t game_time_us(const GameTime& time) {
    return time.seconds * 1'000'000u + time.nanoseconds / 1000u;
}

}  // namespace varlo
