// The frame loop's time arithmetic: the frame history ring and its figures,
// the slowed frame step of offline practice, the menu cap and the texts for
// a handed-over version that ended.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "varlo/main/app/frame_timing.hpp"

namespace varlo {
namespace {

using std::chrono::nanoseconds;

// The ring keeps the newest 1000 frames, and index 0 is the oldest of them. After pushes of 1 to
// 1003, the first three have been dropped, so the ring runs from 4 to 1003. One more push drops
// the 4. Its value, 7, is smaller than its neighbours yet lands at the end, so the order is by
// arrival and not by length.
TEST(FrameHistory, KeepsTheLastThousandOldestFirst) {
    FrameHistory history;
    for (int i = 1; i <= 1003; ++i) history.push(nanoseconds(i));
    ASSERT_EQ(history.size(), FrameHistory::capacity);
    EXPECT_EQ(history.at(0), nanoseconds(4));
    EXPECT_EQ(history.at(999), nanoseconds(1003));
    history.push(nanoseconds(7));
    EXPECT_EQ(history.size(), FrameHistory::capacity);
    EXPECT_EQ(history.at(0), nanoseconds(5));
    EXPECT_EQ(history.at(999), nanoseconds(7));
}

TEST(FrameHistory, MeanAndLargestInMilliseconds) {
    FrameHistory history;
    // With no frames yet both figures are plain zeros, so a caller needs no check for an empty
    // history.
    const FrameMs empty = average_frame_ms(history);
    EXPECT_EQ(empty.mean, 0.0);
    EXPECT_EQ(empty.largest, 0.0);

    history.push(nanoseconds(4'000'000));
    history.push(nanoseconds(16'500'000));
    // A frame longer than a second must count its whole seconds too: 2 s and 250'000 ns are
    // 2000.25 ms.
    history.push(std::chrono::seconds(2) + nanoseconds(250'000));
    const FrameMs figures = average_frame_ms(history);
    EXPECT_DOUBLE_EQ(figures.mean, (4.0 + 16.5 + 2000.25) / 3);
    EXPECT_DOUBLE_EQ(figures.largest, 2000.25);
}

// Only the last thousand frames count: a slow frame pushed out of the ring
// no longer sets the largest.
TEST(FrameHistory, FiguresCoverOnlyTheRing) {
    FrameHistory history;
    history.push(std::chrono::seconds(1));
    // Exactly as many pushes as the ring holds, so the one-second frame has just left it. Were it
    // still inside, the largest would be 1000 and the mean about 3.
    for (int i = 0; i < 1000; ++i) history.push(nanoseconds(2'000'000));
    const FrameMs figures = average_frame_ms(history);
    EXPECT_DOUBLE_EQ(figures.mean, 2.0);
    EXPECT_DOUBLE_EQ(figures.largest, 2.0);
}

TEST(FrameStep, OfflinePracticeIsSlowedByTheClampedTimescale) {
    const nanoseconds dt(8'000'000);
    struct Case {
        bool offline_practice;
        float timescale;
        nanoseconds step;
    };
    // The step is dt times the timescale held between 0.1 and 1. A quarter of 8 ms is 2 ms, 5.0
    // counts as 1, and both 0.01 and -3 count as 0.1, which gives 0.8 ms. NaN and infinity leave
    // the frame at full length, and outside offline practice the timescale is not applied at all.
    const Case cases[] = {
        {true, 0.25f, nanoseconds(2'000'000)},
        {true, 5.0f, dt},
        {true, 0.01f, nanoseconds(800'000)},
        {true, -3.0f, nanoseconds(800'000)},
        {true, std::numeric_limits<float>::quiet_NaN(), dt},
        {true, std::numeric_limits<float>::infinity(), dt},
        {false, 0.25f, dt},
        {false, std::numeric_limits<float>::quiet_NaN(), dt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame_step(dt, c.offline_practice, c.timescale), c.step) << c.offline_practice << " " << c.timescale;
    }
}

// Cutting off the fraction would turn the 1.5 ns case into 1. The long frame's quarter is
// 750'000'000.75 ns, and a float result could not hold that, since near that size floats lie 64
// apart.
TEST(FrameStep, RoundsToTheNearestNanosecond) {
    // 0.3 of 7 ns is 2.1 ns; 0.3 of 5 ns is 1.5 ns, which rounds up (the f32
    // 0.3 is a little above 0.3).
    EXPECT_EQ(frame_step(nanoseconds(7), true, 0.3f), nanoseconds(2));
    EXPECT_EQ(frame_step(nanoseconds(5), true, 0.3f), nanoseconds(2));
    // Long frames keep their nanoseconds: 3.000000003 s at a quarter.
    EXPECT_EQ(frame_step(std::chrono::seconds(3) + nanoseconds(3), true, 0.25f), nanoseconds(750'000'001));
}

TEST(MenuCapSleep, SleepsTheRestOfSixteenPointSixSixSevenMilliseconds) {
    struct Case {
        nanoseconds worked;
        nanoseconds sleep;
    };
    // The sleep is 16'667'000 ns less the time worked, never below zero: 5 ms of work leaves
    // 11'667'000. A negative time worked counts as none, so -4 gives the full cap and not 4 ns
    // more.
    const Case cases[] = {
        {nanoseconds(0), nanoseconds(16'667'000)},         {nanoseconds(5'000'000), nanoseconds(11'667'000)},
        {nanoseconds(16'666'999), nanoseconds(1)},         {nanoseconds(16'667'000), nanoseconds(0)},
        {nanoseconds(20'000'000), nanoseconds(0)},         {nanoseconds(999'999'999), nanoseconds(0)},
        {std::chrono::milliseconds(1500), nanoseconds(0)}, {nanoseconds(-4), nanoseconds(16'667'000)},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_cap_sleep(c.worked), c.sleep) << c.worked.count();
}

// Codes up to 0x7fffffff print in decimal. From 0x80000000 on, where a signed reading would be
// negative, they print as lower-case hex. The closing line puts the same text in brackets.
TEST(HandoverExit, StatusTextDecimalOrHexForNegativeCodes) {
    EXPECT_EQ(exit_status_text(0), "exit code: 0");
    EXPECT_EQ(exit_status_text(137), "exit code: 137");
    EXPECT_EQ(exit_status_text(0x7fffffffu), "exit code: 2147483647");
    EXPECT_EQ(exit_status_text(0x80000000u), "exit code: 0x80000000");
    EXPECT_EQ(exit_status_text(0xC0000005u), "exit code: 0xc0000005");
    EXPECT_EQ(exit_status_text(0xffffffffu), "exit code: 0xffffffff");
    EXPECT_EQ(handover_closed_line(137), "the other version closed while starting (exit code: 137)");
    EXPECT_EQ(handover_closed_line(0xC0000409u), "the other version closed while starting (exit code: 0xc0000409)");
}

}  // namespace
}  // namespace varlo
