/*
 * Checks how the text of a cvar becomes a tick rate and a tick length, and how tick times add up
 * to figures for each second. Both parts work on plain values, with no clock involved.
 */
#include "server/sim/tick_rate.hpp"

#include <chrono>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/text.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Rates are held between 1 and 1000, and a value that is not finite gives 250. The interval is one
// second divided by the rate: 62.5 gives 16 ms, and 3 gives 333333333 ns without the fraction.
TEST(TickRate, FromTheCvarText) {
    struct Case {
        const char* text;
        float rate;
        std::chrono::nanoseconds interval;
    };
    const Case cases[] = {
        {"250", 250, 4ms},    {"0", 1, 1s},          {"-5", 1, 1s},       {"fast", 1, 1s},
        {"nan", 250, 4ms},    {"INF", 250, 4ms},     {"-inf", 250, 4ms},  {"5000", 1000, 1ms},
        {"1000", 1000, 1ms},  {"0.5", 1, 1s},        {"62.5", 62.5f, 16ms}, {"3", 3, 333'333'333ns},
        {" 125 ", 125, 8ms},
    };
    for (const Case& c : cases) {
        const float rate = tick_rate(number_of(c.text));
        EXPECT_EQ(rate, c.rate) << c.text;
        EXPECT_EQ(tick_interval(rate), c.interval) << c.text;
    }
}

TEST(TickStats, PublishesEachSecondOfTicksAndCarriesTheRest) {
    TickStats stats;
    // 249 ticks of 4 ms make 996 ms, so nothing is published yet; the 250th completes the second.
    for (int i = 0; i < 249; ++i) record_tick(stats, 4ms, i == 100 ? 900us : 100us);
    EXPECT_EQ(stats.ticks_last_second, 0u);
    EXPECT_EQ(stats.work_max_ms, 0.0);
    record_tick(stats, 4ms, 100us);
    EXPECT_EQ(stats.ticks_last_second, 250u);
    EXPECT_DOUBLE_EQ(stats.work_avg_ms, (249 * 0.1 + 0.9) / 250);
    EXPECT_DOUBLE_EQ(stats.work_max_ms, 0.9);
    EXPECT_EQ(stats.measured_time, 0ns);
    EXPECT_EQ(stats.measured_ticks, 0u);
    EXPECT_EQ(stats.longest_work, 0ns);

    // Three ticks of 400 ms: the second ends inside the third, whose 200 ms
    // beyond it count toward the next.
    TickStats slow;
    record_tick(slow, 400ms, 1ms);
    record_tick(slow, 400ms, 3ms);
    EXPECT_EQ(slow.ticks_last_second, 0u);
    record_tick(slow, 400ms, 2ms);
    // All three ticks count, although together they last 1200 ms.
    EXPECT_EQ(slow.ticks_last_second, 3u);
    EXPECT_DOUBLE_EQ(slow.work_avg_ms, 2.0);
    EXPECT_DOUBLE_EQ(slow.work_max_ms, 3.0);
    EXPECT_EQ(slow.measured_time, 200ms);
}

}  // namespace
}  // namespace varlo
