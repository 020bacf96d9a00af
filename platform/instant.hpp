#pragma once

// Monotonic time as every module passes it around: `Instant` readings of the
// steady clock, and the pieces of arithmetic on them that must never go
// negative or overflow. Nothing here reads the clock; callers pass "now" in.

#include <chrono>

namespace varlo {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// The time from `then` to `now`; zero when the clock reads earlier than the
// stored instant, so no time arithmetic of the transport goes negative.
inline std::chrono::nanoseconds time_since(Instant now, Instant then) {
    if (now <= then) return std::chrono::nanoseconds(0);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - then);
}

// The seconds from `earlier` to `later`; zero when `later` is not after it,
// so a time stamped ahead of the clock counts as just now.
inline double seconds_between(Instant earlier, Instant later) {
    if (later <= earlier) return 0.0;
    return std::chrono::duration<double>(later - earlier).count();
}

// `from` plus a non-negative delay, held at the clock's last instant instead
// of overflowing for absurdly long delays.
inline Instant saturating_later(Instant from, std::chrono::nanoseconds delay) {
    if (delay <= std::chrono::nanoseconds(0)) return from;
    const auto room = std::chrono::duration_cast<std::chrono::nanoseconds>(Instant::max() - from);
    if (delay >= room) return Instant::max();
    return from + std::chrono::duration_cast<Instant::duration>(delay);
}

}  // namespace varlo
