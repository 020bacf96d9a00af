// The frag feed: the newest four kept, lines fading over their last half
// second and gone at four seconds, a frag stamped ahead of the clock
// counted as new.

#include "varlo/feedback/frag_feed.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Checks the feed through its two functions: one pushes a frag with its time stamp, the other
// returns the visible lines for a given moment, oldest first. Reading also prunes, since expired
// entries are removed from the feed itself. Time is always passed in, so ages are exact.
const Instant start = Instant{} + 1000s;

TEST(FragFeed, FiveFragsInOneSecondKeepTheNewestFour) {
    FragFeed feed;
    for (int i = 0; i < 5; ++i) {
        // Stamps run from 0 to 800 ms, so at 1 s none has expired and k0 goes by the count alone.
        push_frag(feed, "k" + std::to_string(i), "v", "lg", start + std::chrono::milliseconds(200 * i));
    }
    std::vector<std::string> firsts;
    for (const FragFeedLine& line : frag_feed_lines(feed, start + 1s)) firsts.push_back(line.first);
    EXPECT_EQ(firsts, (std::vector<std::string>{"k1", "k2", "k3", "k4"}));
}

TEST(FragFeed, LinesCarryTheNamesAndTheWordInTheServersOrder) {
    FragFeed feed;
    push_frag(feed, "ann", "bob", "telefrag", start);
    EXPECT_EQ(frag_feed_lines(feed, start), (std::vector<FragFeedLine>{{"ann", "bob", "telefrag", 1.0f}}));
}

TEST(FragFeed, OpacityByAge) {
    struct Case {
        std::chrono::milliseconds age;
        bool kept;
        float opacity;
    };
    // The fade is the time left divided by 500 ms: at 3750 ms, 250 / 500 = 0.5, and at 3900 ms,
    // 100 / 500 = 0.2. Full opacity still holds at exactly 3500 ms, and at exactly 4000 ms the
    // line is gone.
    const Case cases[] = {
        {0ms, true, 1.0f},     {3500ms, true, 1.0f},  {3750ms, true, 0.5f},
        {3900ms, true, 0.2f},  {4000ms, false, 0.0f}, {4001ms, false, 0.0f},
        {-2000ms, true, 1.0f},  // stamped ahead of the clock: as new
    };
    for (const Case& c : cases) {
        FragFeed feed;
        push_frag(feed, "a", "b", "knife", start);
        const std::vector<FragFeedLine> lines = frag_feed_lines(feed, start + c.age);
        SCOPED_TRACE(c.age.count());
        ASSERT_EQ(lines.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(feed.entries.size(), lines.size()) << "an expired entry is removed";
        if (c.kept) {
            EXPECT_NEAR(lines[0].opacity, c.opacity, 1e-6f);
        }
    }
}

TEST(FragFeed, OnlyTheExpiredEntriesGo) {
    FragFeed feed;
    push_frag(feed, "a", "b", "lg", start);
    push_frag(feed, "c", "d", "knife", start + 250ms);
    // Read at this same instant, the three ages are 4000, 3750 and 0 ms: the first has expired,
    // the second is half faded and the third is new.
    push_frag(feed, "e", "f", "lg", start + 4s);
    EXPECT_EQ(frag_feed_lines(feed, start + 4s),
              (std::vector<FragFeedLine>{{"c", "d", "knife", 0.5f}, {"e", "f", "lg", 1.0f}}));
}

}  // namespace
}  // namespace varlo
