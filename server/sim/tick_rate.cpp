/*
 * Turns a rate setting into a tick length and sums tick times into per-second figures.
 */
#include "server/sim/tick_rate.hpp"

#include <algorithm>
#include <cmath>

namespace varlo {

float tick_rate(float number) {
    // Tested before the clamp, which would pass NaN through and turn infinity into 1000.
    if (!std::isfinite(number)) return 250.0f;
    return std::clamp(number, 1.0f, 1000.0f);
}

std::chrono::nanoseconds tick_interval(float rate) {
    // A rate of 250 gives 4,000,000 ns.
    return std::chrono::nanoseconds(std::llround(1e9 / static_cast<double>(rate)));
}

namespace {

double milliseconds(std::chrono::nanoseconds length) { return static_cast<double>(length.count()) / 1e6; }

}  // namespace

void record_tick(TickStats& stats, std::chrono::nanoseconds interval, std::chrono::nanoseconds work) {
    stats.measured_time += interval;
    stats.measured_ticks += 1;
    stats.measured_work += work;
    stats.longest_work = std::max(stats.longest_work, work);
    if (stats.measured_time < std::chrono::seconds(1)) return;
    stats.work_avg_ms = milliseconds(stats.measured_work) / stats.measured_ticks;
    stats.work_max_ms = milliseconds(stats.longest_work);
    stats.ticks_last_second = stats.measured_ticks;
    // Ticks of 300 ms publish after the fourth, at 1.2 s, and 0.2 s carries over; only the time
    // does, the other sums restart.
    stats.measured_time -= std::chrono::seconds(1);
    stats.measured_ticks = 0;
    stats.measured_work = std::chrono::nanoseconds(0);
    stats.longest_work = std::chrono::nanoseconds(0);
}

}  // namespace varlo
