#pragma once

// The arithmetic of the GPU timer, apart from the queries: one frame's
// readback becomes milliseconds, or nothing when it cannot be trusted.
// Desktop GL stamps in nanoseconds and has no disjoint query, so the GL
// timer always hands in 1e9 and never disjoint; the checks stay for the
// readback as a whole. Entry points: gpu_frame_time_ms, gpu_busy_ms.

#include <cstdint>
#include <optional>

namespace varlo {

struct TimerReadback {
    std::uint64_t frequency = 0;  // ticks per second
    bool disjoint = false;
    std::uint64_t start = 0;  // 0: not ready or never stamped
    std::uint64_t end = 0;
    // The GPU clock when the frame's work was handed to the driver, 0 when
    // not known. A driver that runs nothing until then (llvmpipe) sits idle
    // from the start stamp while the CPU records the frame; that idle time is
    // the CPU's, not the GPU's.
    std::uint64_t handed_over = 0;
};

// (end - max(start, handed_over)) x 1000 / frequency in double, as float;
// none for a zero frequency, a disjoint interval, a missing start or an end
// before the start. A hand-over after the end counts as none.
std::optional<float> gpu_frame_time_ms(const TimerReadback& readback);

// The GPU's time for a frame as the client shows it: the stamped interval,
// or the time from the frame's submission to its completion when the next
// frame had to wait for that and it is the longer. A driver that rasterises
// after the present (llvmpipe) stamps little more than the submission.
// Absent while the stamps are.
std::optional<float> gpu_busy_ms(std::optional<float> stamped, std::optional<float> submit_to_done);

}  // namespace varlo
