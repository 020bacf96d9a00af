#pragma once

// The world's tick rate from sv_tickrate and the per-second tick figures
// that the server's status and the client's captures show, shared by the
// dedicated server and the client's local game. Entry points: tick_rate,
// tick_interval, record_tick. Pure arithmetic: no clock is read here.

#include <chrono>
#include <cstdint>

namespace varlo {

// The world's ticks per second from the number of sv_tickrate: clamped to
// 1..1000, and 250 when it is not finite.
float tick_rate(float number);

// 1 / rate seconds, to the nanosecond.
std::chrono::nanoseconds tick_interval(float rate);

// The tick figures "status" shows, measured over one second of game time,
// and the sums of the second being measured.
struct TickStats {
    std::uint32_t ticks_last_second = 0;
    double work_avg_ms = 0;
    double work_max_ms = 0;

    std::chrono::nanoseconds measured_time{0};  // tick intervals summed
    std::uint32_t measured_ticks = 0;
    std::chrono::nanoseconds measured_work{0};
    std::chrono::nanoseconds longest_work{0};
};

// Counts one tick of that interval whose work took `work`; each time a whole
// second of ticks is summed, its figures are published and the sums restart
// (the time beyond the second carries over).
void record_tick(TickStats& stats, std::chrono::nanoseconds interval, std::chrono::nanoseconds work);

}  // namespace varlo
