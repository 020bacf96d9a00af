// The practice run timer's text: cut to the millisecond, minutes from the
// first minute on with the seconds padded, nothing before the start.

#include <gtest/gtest.h>

#include "varlo/menu/run_timer.hpp"

namespace varlo {
namespace {

TEST(RunTimer, TextsForElapsedTimes) {
    using std::chrono::nanoseconds;
    const Instant start = Instant{} + std::chrono::hours(1);
    const struct {
        std::int64_t elapsed_ns;
        const char* text;
    } cases[] = {
        {0, "0.000"},
        {7'042'000'000, "7.042"},
        {59'999'500'000, "59.999"},
        {60'000'000'000, "1:00.000"},
        {61'050'000'000, "1:01.050"},
        {67'042'900'000, "1:07.042"},
        {4'500'000'000'000, "75:00.000"},
        {-1'000'000'000, "0.000"},  // the start lies after now
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_run_timer(start, start + nanoseconds(c.elapsed_ns)), c.text) << c.elapsed_ns;
    }
    EXPECT_EQ(format_run_timer(std::nullopt, start + std::chrono::seconds(5)), "0.000");
}

}  // namespace
}  // namespace varlo
