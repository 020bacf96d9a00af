#pragma once

#include <chrono>

#include "common/console.hpp"

namespace varlo {

// The time from `then` to `now`; zero when the clock reads earlier than the
// stored instant, so no time arithmetic of the transport goes negative.
inline std::chrono::nanoseconds time_since(Instant now, Instant then) {
    if (now <= then) return std::chrono::nanoseconds(0);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - then);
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
