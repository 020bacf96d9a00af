/*
 * Converts between GameTime and plain numbers, in double where precision counts and in 32-bit
 * float for game_time_ms_f32.
 */
#include "server/sim/game_time.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace varlo {

GameTime game_time_from_ms(float ms) {
    // Negative input is raised to zero before scaling. 1500.5 ms becomes 1 500 500 000 ns, split
    // into 1 s and 500 500 000 ns.
    const double ns = std::max(static_cast<double>(ms), 0.0) * 1e6;
    const std::uint64_t whole = saturating_cast<std::uint64_t>(std::round(ns));
    return {.seconds = whole / nanoseconds_per_second,
            .nanoseconds = static_cast<std::uint32_t>(whole % nanoseconds_per_second)};
}

float game_time_ms_f32(const GameTime& time) {
    return (static_cast<float>(time.seconds) + static_cast<float>(time.nanoseconds) / 1e9f) * 1000.0f;
}

double game_time_us_f64(const GameTime& time) {
    return static_cast<double>(time.seconds) * 1e6 + static_cast<double>(time.nanoseconds) / 1e3;
}

}  // namespace varlo
