#pragma once

// GameTime, the game's own clock (time since the game began, moved only by
// ticks), and its conversions to microseconds and milliseconds. Pure values.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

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

inline constexpr std::uint32_t nanoseconds_per_second = 1'000'000'000;

// How long after `earlier` `later` comes; none when it comes before.
constexpr std::optional<GameTime> game_time_between(const GameTime& earlier, const GameTime& later) {
    if (later < earlier) return std::nullopt;
    GameTime span{.seconds = later.seconds - earlier.seconds, .nanoseconds = 0};
    if (later.nanoseconds >= earlier.nanoseconds) {
        span.nanoseconds = later.nanoseconds - earlier.nanoseconds;
    } else {
        span.seconds -= 1;
        span.nanoseconds = nanoseconds_per_second - earlier.nanoseconds + later.nanoseconds;
    }
    return span;
}

// The time moved on by a length; a negative length counts as zero.
constexpr GameTime game_time_after(const GameTime& time, std::chrono::nanoseconds length) {
    const std::uint64_t ns = length.count() > 0 ? static_cast<std::uint64_t>(length.count()) : 0;
    const std::uint64_t nanoseconds = time.nanoseconds + ns % nanoseconds_per_second;
    return {.seconds = time.seconds + ns / nanoseconds_per_second + nanoseconds / nanoseconds_per_second,
            .nanoseconds = static_cast<std::uint32_t>(nanoseconds % nanoseconds_per_second)};
}

// A span of milliseconds as a game time, to the nanosecond; NaN and negative
// values give zero, values beyond any game's length its end.
GameTime game_time_from_ms(float ms);

// (seconds + nanoseconds / 10^9) x 1000, in 32-bit float.
float game_time_ms_f32(const GameTime& time);

// Seconds x 10^6 + nanoseconds / 10^3, in 64-bit float.
double game_time_us_f64(const GameTime& time);

}  // namespace varlo
