/*
 * Works out the time since the start in whole integers, so that cutting to the millisecond is
 * exact.
 */
#include "varlo/menu/run_timer.hpp"

#include <fmt/format.h>

namespace varlo {

std::string format_run_timer(std::optional<Instant> start, Instant now) {
    const std::chrono::nanoseconds elapsed = start ? time_since(now, *start) : std::chrono::nanoseconds(0);
    const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanoseconds = (elapsed - whole_seconds).count();
    const std::int64_t milliseconds_total = whole_seconds.count() * 1000 + nanoseconds / 1'000'000;
    const std::int64_t within_minute = milliseconds_total % 60'000;
    const std::string short_text = fmt::format("{}.{:03}", within_minute / 1000, within_minute % 1000);
    if (whole_seconds.count() < 60) return short_text;
    // For 67.042 s, short_text is "7.042"; zeros pad it to six characters, giving "1:07.042".
    return fmt::format("{}:{:0>6}", whole_seconds.count() / 60, short_text);
}

}  // namespace varlo
