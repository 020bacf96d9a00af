/*
 * Reads the system's clocks and waits for the main loop. A positive sleep becomes one absolute
 * deadline on CLOCK_MONOTONIC; when the clock or the timer fails, a relative sleep of the full
 * length takes over.
 */
#include "platform/loop_clock.hpp"

#include <sched.h>

#include <cerrno>
#include <ctime>
#include <thread>

namespace varlo {

namespace {

constexpr long nanoseconds_per_second = 1'000'000'000;

// For lengths above zero both nanosecond parts are below one second, so one carry is enough: 0.7 s
// plus 1.5 s first gives 1 s and 1,200,000,000 ns, then 2 s and 200,000,000 ns.
timespec later_by(timespec start, std::chrono::nanoseconds length) {
    auto count = length.count();
    start.tv_sec += static_cast<time_t>(count / nanoseconds_per_second);
    start.tv_nsec += static_cast<long>(count % nanoseconds_per_second);
    if (start.tv_nsec >= nanoseconds_per_second) {
        start.tv_sec += 1;
        start.tv_nsec -= nanoseconds_per_second;
    }
    return start;
}

// When the timer cannot be used, a plain sleep of whole milliseconds, never
// shorter than asked.
void sleep_whole_milliseconds(std::chrono::nanoseconds length) {
    std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(length));
}

}  // namespace

Instant SystemLoopClock::now() { return Clock::now(); }

std::chrono::system_clock::time_point SystemLoopClock::wall_now() { return std::chrono::system_clock::now(); }

void SystemLoopClock::sleep_for(std::chrono::nanoseconds length) {
    if (length <= std::chrono::nanoseconds(0)) {
        sched_yield();
        return;
    }
    timespec start{};
    if (clock_gettime(CLOCK_MONOTONIC, &start) != 0) return sleep_whole_milliseconds(length);
    const timespec until = later_by(start, length);
    for (;;) {
        // The error comes back as the return value, not in errno; after EINTR the same deadline is
        // waited for again.
        const int failed = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (failed == 0) return;
        if (failed != EINTR) return sleep_whole_milliseconds(length);
    }
}

void SystemLoopClock::pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace varlo
