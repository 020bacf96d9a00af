#include "world/vec.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(Normalize, ScalesToUnitLength) {
    EXPECT_EQ(normalize({3, 0, 4}), (Vec3{0.6f, 0, 0.8f}));
    EXPECT_EQ(normalize({0, -2, 0}), (Vec3{0, -1, 0}));
}

TEST(Normalize, GivesZeroForZeroInfiniteAndNan) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(normalize({0, 0, 0}), Vec3{});
    EXPECT_EQ(normalize({inf, 0, 0}), Vec3{});
    EXPECT_EQ(normalize({1, nan, 0}), Vec3{});
    // Finite, but its squared length overflows.
    EXPECT_EQ(normalize({3e38f, 3e38f, 0}), Vec3{});
}

TEST(Cross, FollowsTheRightHandRule) {
    EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
    EXPECT_EQ(cross({0, 0, 1}, {1, 0, 0}), (Vec3{0, 1, 0}));
}

}  // namespace
}  // namespace varlo
