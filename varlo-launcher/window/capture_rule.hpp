#pragma once

// When a launcher window with a capture file takes its one frame: more than
// 1 s after its start instant, and either its waiting condition no longer
// holds (the launcher window's account line has its answer, the server
// app has read the server's settings) or more than 6 s have passed. Both
// comparisons are strict, so at exactly 1 s or 6 s the frame is not taken
// yet. Entry points: capture_is_due, capture_first_after, capture_at_most_after.
// Pure.

namespace varlo {

// Every frame is at least this long after the start before it is taken.
inline constexpr double capture_first_after = 1.0;
// A frame this long after the start is taken whatever the window waits for.
inline constexpr double capture_at_most_after = 6.0;

constexpr bool capture_is_due(double seconds_since_start, bool still_waiting) {
    if (seconds_since_start <= capture_first_after) return false;
    return !still_waiting || seconds_since_start > capture_at_most_after;
}

}  // namespace varlo
