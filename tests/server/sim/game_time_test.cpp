/*
 * Pins down the arithmetic on GameTime, a pair of seconds and nanoseconds: differences, sums and
 * conversions, with the carry between the two fields and the answers for negative or non-finite
 * input.
 */
#include "server/sim/game_time.hpp"

#include <chrono>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(GameTimeBetween, BorrowsASecondAndRefusesAnEarlierEnd) {
    // 100 ms minus 800 ms needs a borrowed second, leaving 1 s and 300 ms.
    EXPECT_EQ(game_time_between({.seconds = 3, .nanoseconds = 800'000'000}, {.seconds = 5, .nanoseconds = 100'000'000}),
              (GameTime{.seconds = 1, .nanoseconds = 300'000'000}));
    EXPECT_EQ(game_time_between({.seconds = 5, .nanoseconds = 7}, {.seconds = 5, .nanoseconds = 7}), GameTime{});
    // One nanosecond too early is enough for an empty result, while equal times give zero.
    EXPECT_EQ(game_time_between({.seconds = 5, .nanoseconds = 8}, {.seconds = 5, .nanoseconds = 7}), std::nullopt);
}

TEST(GameTimeAfter, CarriesNanosecondsIntoSeconds) {
    using std::chrono::nanoseconds;
    EXPECT_EQ(game_time_after({.seconds = 1, .nanoseconds = 999'000'000}, nanoseconds(4'000'000)),
              (GameTime{.seconds = 2, .nanoseconds = 3'000'000}));
    // The carry can exceed one second: 1.5 s + 2.6 s = 4.1 s.
    EXPECT_EQ(game_time_after({.seconds = 1, .nanoseconds = 500'000'000}, nanoseconds(2'600'000'000)),
              (GameTime{.seconds = 4, .nanoseconds = 100'000'000}));
    // A negative step leaves the time as it was.
    EXPECT_EQ(game_time_after({.seconds = 1, .nanoseconds = 5}, nanoseconds(-10)),
              (GameTime{.seconds = 1, .nanoseconds = 5}));
}

TEST(GameTimeFromMs, ExactToTheNanosecondAndNeverNegative) {
    EXPECT_EQ(game_time_from_ms(3000), (GameTime{.seconds = 3, .nanoseconds = 0}));
    EXPECT_EQ(game_time_from_ms(1500.5f), (GameTime{.seconds = 1, .nanoseconds = 500'500'000}));
    EXPECT_EQ(game_time_from_ms(0.25f), (GameTime{.seconds = 0, .nanoseconds = 250'000}));
    EXPECT_EQ(game_time_from_ms(-5), GameTime{});
    EXPECT_EQ(game_time_from_ms(std::numeric_limits<float>::quiet_NaN()), GameTime{});
    // Infinity must give a very large time, unlike NaN, which gives zero.
    EXPECT_GT(game_time_from_ms(std::numeric_limits<float>::infinity()), (GameTime{.seconds = 1'000'000'000}));
}

TEST(GameTimeInUnits, MillisecondsInFloatAndMicrosecondsInDouble) {
    EXPECT_EQ(game_time_ms_f32({.seconds = 1, .nanoseconds = 700'000'000}), 1700.0f);
    EXPECT_EQ(game_time_ms_f32({.seconds = 0, .nanoseconds = 4'000'000}), 4.0f);
    // The double keeps the half microsecond of 1500 ns.
    EXPECT_EQ(game_time_us_f64({.seconds = 2, .nanoseconds = 1'500}), 2'000'001.5);
}

}  // namespace
}  // namespace varlo
