#include "world/float_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace varlo {
namespace {

// Distance in units of the last place between two finite floats of the same
// sign (or zeros).
std::int64_t ulps_apart(float a, float b) {
    auto key = [](float f) {
        const std::int32_t bits = std::bit_cast<std::int32_t>(f);
        return bits < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - bits : std::int64_t{bits};
    };
    const std::int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

struct Accuracy {
    std::int64_t worst = 0;
    int off = 0;
    int count = 0;
};

// Compares with the double-precision library value rounded to float, which is
// the correctly rounded result except in the rarest ties.
template <typename Ours, typename Reference>
void measure(Accuracy& a, float x, Ours ours, Reference reference) {
    const float expected = static_cast<float>(reference(static_cast<double>(x)));
    const float got = ours(x);
    const std::int64_t d = ulps_apart(got, expected);
    if (d > a.worst) a.worst = d;
    if (d != 0) ++a.off;
    ++a.count;
}

void expect_accurate(const Accuracy& a) {
    EXPECT_LE(a.worst, 1);
    // Almost every result is the correctly rounded one.
    EXPECT_LT(a.off, a.count / 1000 + 1) << a.off << " of " << a.count;
}

TEST(FloatMath, SineAndCosineMatchTheLibraryInDoubleOverAWideRange) {
    Accuracy sine;
    Accuracy cosine;
    auto sin_d = [](double x) { return std::sin(x); };
    auto cos_d = [](double x) { return std::cos(x); };
    for (int i = -200000; i <= 200000; ++i) {
        const float x = static_cast<float>(i) * 0.0001f;  // -20 to 20 radians
        measure(sine, x, sin_f32, sin_d);
        measure(cosine, x, cos_f32, cos_d);
    }
    // Large angles and tiny ones.
    for (float x = 1e-30f; x < 1e6f; x *= 1.01f) {
        measure(sine, x, sin_f32, sin_d);
        measure(sine, -x, sin_f32, sin_d);
        measure(cosine, x, cos_f32, cos_d);
        measure(cosine, -x, cos_f32, cos_d);
    }
    expect_accurate(sine);
    expect_accurate(cosine);
}

TEST(FloatMath, WholeDegreeAnglesAsMovementConvertsThem) {
    Accuracy sine;
    Accuracy cosine;
    auto sin_d = [](double x) { return std::sin(x); };
    auto cos_d = [](double x) { return std::cos(x); };
    for (int degrees = -1080; degrees <= 1080; ++degrees) {
        const float radians = static_cast<float>(degrees) * 0.017453292f;
        measure(sine, radians, sin_f32, sin_d);
        measure(cosine, radians, cos_f32, cos_d);
    }
    expect_accurate(sine);
    expect_accurate(cosine);
}

// Both ends of a connection must get these very bits: the correctly rounded
// sine and cosine of whole degrees converted as movement converts them.
TEST(FloatMath, WholeDegreesGiveTheseBits) {
    struct Expected {
        int degrees;
        std::uint32_t sine;
        std::uint32_t cosine;
    };
    const Expected table[] = {
        {1, 0x3c8ef859, 0x3f7ff605},   {45, 0x3f3504f3, 0x3f3504f3},  {90, 0x3f800000, 0xb33bbd2e},
        {135, 0x3f3504f3, 0xbf3504f3}, {180, 0xb3bbbd2e, 0xbf800000}, {270, 0xbf800000, 0x324cde2e},
        {359, 0xbc8ef8c6, 0x3f7ff605},
    };
    for (const Expected& e : table) {
        const float radians = static_cast<float>(e.degrees) * 0.017453292f;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sin_f32(radians)), e.sine) << e.degrees;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cos_f32(radians)), e.cosine) << e.degrees;
    }
}

TEST(FloatMath, SpecialValues) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(sin_f32(0.0f)), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(sin_f32(-0.0f)), 0x80000000u);
    EXPECT_EQ(cos_f32(0.0f), 1.0f);
    EXPECT_EQ(cos_f32(-0.0f), 1.0f);
    EXPECT_EQ(sin_f32(1e-30f), 1e-30f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float x : {inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(sin_f32(x))) << x;
        EXPECT_TRUE(std::isnan(cos_f32(x))) << x;
    }
    // Deterministic even where the reduction is no longer accurate.
    const float huge = std::numeric_limits<float>::max();
    EXPECT_TRUE(std::isfinite(sin_f32(huge)));
    EXPECT_LE(std::fabs(cos_f32(huge)), 1.0f);
}

TEST(FloatMath, SquareRootIsTheCorrectlyRoundedOne) {
    EXPECT_EQ(sqrt_f32(2.0f), 1.41421354f);
    EXPECT_EQ(sqrt_f32(16.0f), 4.0f);
    EXPECT_EQ(sqrt_f32(0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(sqrt_f32(-1.0f)));
}

}  // namespace
}  // namespace varlo
