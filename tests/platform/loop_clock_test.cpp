// The system clock's sleep: a positive length waits at least that long on
// the monotonic clock; zero and negative lengths only give up the processor.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/loop_clock.hpp"

namespace varlo {
namespace {

using std::chrono::nanoseconds;

TEST(SystemLoopClock, SleepWaitsAtLeastItsLength) {
    SystemLoopClock clock;
    for (const nanoseconds length : {nanoseconds(200'000), nanoseconds(3'000'000)}) {
        const Instant start = clock.now();
        clock.sleep_for(length);
        EXPECT_GE(clock.now() - start, length) << length.count();
    }
}

// A length at or below zero never reaches the timer: a negative one read as
// a magnitude would wait seconds here.
TEST(SystemLoopClock, ZeroAndNegativeSleepsOnlyYield) {
    SystemLoopClock clock;
    const Instant start = clock.now();
    for (int i = 0; i < 5; ++i) {
        clock.sleep_for(nanoseconds(0));
        clock.sleep_for(std::chrono::seconds(-5));
    }
    EXPECT_LT(clock.now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace varlo
