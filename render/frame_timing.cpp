/*
 * Turns GPU clock readings into milliseconds, then lets a longer submit-to-done time replace the
 * stamped one.
 */
#include "render/frame_timing.hpp"

namespace varlo {

std::optional<float> gpu_frame_time_ms(const TimerReadback& readback) {
    if (readback.frequency == 0 || readback.disjoint || readback.start == 0 || readback.end < readback.start) {
        return std::nullopt;
    }
    // At 1e9 ticks per second, start 1,000,000, end 5,000,000 and handed_over 3,000,000 give 2 ms;
    // a handed_over of 0 or 6,000,000 falls back to start and gives 4 ms.
    const std::uint64_t from =
        readback.handed_over > readback.start && readback.handed_over <= readback.end ? readback.handed_over
                                                                                       : readback.start;
    const double ticks = static_cast<double>(readback.end - from);
    return static_cast<float>(ticks * 1000.0 / static_cast<double>(readback.frequency));
}

std::optional<float> gpu_busy_ms(std::optional<float> stamped, std::optional<float> submit_to_done) {
    if (!stamped) return std::nullopt;
    if (submit_to_done && *submit_to_done > *stamped) return submit_to_done;
    return stamped;
}

}  // namespace varlo
