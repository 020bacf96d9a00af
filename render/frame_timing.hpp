#pragma once

// The arithmetic of the GPU timer, apart from the queries: one frame's
// readback becomes milliseconds, or nothing when it cannot be trusted.
// Desktop GL stamps in nanoseconds and has no disjoint query, so the GL
// timer always hands in 1e9 and never disjoint; the checks stay for the
// readback as a whole. Entry point: gpu_frame_time_ms.

#include <cstdint>
#include <optional>

namespace varlo {

struct TimerReadback {
    std::uint64_t frequency = 0;  // ticks per second
    bool disjoint = false;
    std::uint64_t start = 0;  // 0: not ready or never stamped
    std::uint64_t end = 0;
};

// (end - start) x 1000 / frequency in double, as float; none for a zero
// frequency, a disjoint interval, a missing start or an end before the start.
std::optional<float> gpu_frame_time_ms(const TimerReadback& readback);

}  // namespace varlo
