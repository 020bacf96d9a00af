#include "common/numeric.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(SaturatingCast, ClampsNanAndOutOfRange) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(saturating_cast<int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(saturating_cast<int32_t>(inf), INT32_MAX);
    EXPECT_EQ(saturating_cast<int32_t>(-inf), INT32_MIN);
    EXPECT_EQ(saturating_cast<int32_t>(3e9f), INT32_MAX);
    EXPECT_EQ(saturating_cast<int32_t>(2147483520.0f), 2147483520);
    EXPECT_EQ(saturating_cast<int32_t>(-2.9f), -2);
    EXPECT_EQ(saturating_cast<uint8_t>(300.0f), 255);
    EXPECT_EQ(saturating_cast<uint8_t>(-1.0f), 0);
    EXPECT_EQ(saturating_cast<int8_t>(-128.0f), -128);
    EXPECT_EQ(saturating_cast<uint64_t>(1e30), UINT64_MAX);
    EXPECT_EQ(saturating_cast<int64_t>(-1e30), INT64_MIN);
}

}  // namespace
}  // namespace varlo
