/*
 * Does the frame loop's arithmetic on lengths of time and words exit codes for the console. The
 * loop's frame times go into a ring of fixed capacity, which the averaging reads back oldest
 * first; the other functions keep no state and depend only on their arguments.
 */
#include "varlo/main/app/frame_timing.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace varlo {

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

// Whole seconds and the nanoseconds beyond them, each taken apart so that
// long lengths keep their nanoseconds.
double seconds_of(nanoseconds length) {
    const std::int64_t count = length.count();
    return static_cast<double>(count / nanoseconds_per_second) +
           static_cast<double>(count % nanoseconds_per_second) / 1e9;
}

}  // namespace

FrameHistory::FrameHistory() { entries_.reserve(capacity); }

void FrameHistory::push(nanoseconds frame_dt) {
    if (entries_.size() < capacity) {
        entries_.push_back(frame_dt);
        return;
    }
    // Once full, the oldest slot is overwritten and the mark moves on one, wrapping from 999 to 0.
    entries_[oldest_] = frame_dt;
    oldest_ = (oldest_ + 1) % capacity;
}

// Needs a non-empty history, as the size is the divisor. With oldest_ at 3 in a full ring, index
// 998 reads slot 1.
nanoseconds FrameHistory::at(std::size_t index) const { return entries_.at((oldest_ + index) % entries_.size()); }

FrameMs average_frame_ms(const FrameHistory& history) {
    if (history.empty()) return {};
    double sum = 0;
    double largest = 0;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const double ms = seconds_of(history.at(i)) * 1000.0;
        sum += ms;
        largest = std::max(largest, ms);
    }
    return {sum / static_cast<double>(history.size()), largest};
}

nanoseconds frame_step(nanoseconds frame_dt, bool offline_practice, float timescale) {
    if (!offline_practice) return frame_dt;
    if (frame_dt <= nanoseconds(0)) return nanoseconds(0);
    // NaN is caught first because max(0.1, NaN) yields 0.1 and would slow the game tenfold.
    const double factor = std::isnan(timescale) ? 1.0 : std::min(1.0, std::max(0.1, static_cast<double>(timescale)));
    // The factor is at most 1, so the product never outgrows frame_dt.
    return nanoseconds(std::llround(seconds_of(frame_dt) * factor * 1e9));
}

nanoseconds menu_cap_sleep(nanoseconds since_frame_start) {
    constexpr nanoseconds frame_length(16'667'000);
    // A negative length counts as 0, so the sleep never exceeds one frame; 10 ms of work leaves
    // 6.667 ms.
    const nanoseconds worked = std::max(since_frame_start, nanoseconds(0));
    if (worked >= std::chrono::seconds(1)) return nanoseconds(0);
    return std::max(frame_length - worked, nanoseconds(0));
}

std::string exit_status_text(std::uint32_t code) {
    if (static_cast<std::int32_t>(code) < 0) return fmt::format("exit code: 0x{:x}", code);
    return fmt::format("exit code: {}", code);
}

std::string handover_closed_line(std::uint32_t code) {
    return fmt::format("the other version closed while starting ({})", exit_status_text(code));
}

}  // namespace varlo
