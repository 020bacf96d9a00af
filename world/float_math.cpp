#include "world/float_math.hpp"

#include <cmath>

namespace varlo {

namespace {

// pi / 2 in three parts: the first two carry 33 significant bits each, so that
// k times them is exact for every k below 2^20, and the reduction below loses
// nothing for angles up to about 1.6e6.
constexpr double half_pi_1 = 0x1.921fb544p+0;
constexpr double half_pi_2 = 0x1.0b4611a6p-34;
constexpr double half_pi_3 = 0x1.3198a2e037073p-69;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;

// Taylor series on |r| <= pi / 4, where the first omitted term is below
// 2^-53 of the result; evaluated by Horner's rule in double, whose rounding
// error stays far below a float's last place.
double sin_series(double r) {
    const double z = r * r;
    constexpr double s3 = -1.0 / 6.0;
    constexpr double s5 = 1.0 / 120.0;
    constexpr double s7 = -1.0 / 5040.0;
    constexpr double s9 = 1.0 / 362880.0;
    constexpr double s11 = -1.0 / 39916800.0;
    constexpr double s13 = 1.0 / 6227020800.0;
    constexpr double s15 = -1.0 / 1307674368000.0;
    const double tail = s3 + z * (s5 + z * (s7 + z * (s9 + z * (s11 + z * (s13 + z * s15)))));
    return r + r * (z * tail);
}

double cos_series(double r) {
    const double z = r * r;
    constexpr double c2 = -1.0 / 2.0;
    constexpr double c4 = 1.0 / 24.0;
    constexpr double c6 = -1.0 / 720.0;
    constexpr double c8 = 1.0 / 40320.0;
    constexpr double c10 = -1.0 / 3628800.0;
    constexpr double c12 = 1.0 / 479001600.0;
    constexpr double c14 = -1.0 / 87178291200.0;
    constexpr double c16 = 1.0 / 20922789888000.0;
    return 1.0 + z * (c2 + z * (c4 + z * (c6 + z * (c8 + z * (c10 + z * (c12 + z * (c14 + z * c16)))))));
}

// The angle as r + quadrant x pi / 2 with |r| <= pi / 4.
struct Reduced {
    double r;
    int quadrant;  // 0 to 3
};

// Up to here k below stays under 2^20 and the reduction is exact enough.
constexpr double accurate_limit = 1.5e6;
constexpr double two_pi = 0x1.921fb54442d18p+2;

Reduced reduce(float radians) {
    double x = radians;
    // Far beyond any real angle: brought near zero first so that the result
    // stays a sine, if not an accurate one. fmod is exact, hence the same
    // everywhere.
    if (std::fabs(x) > accurate_limit) x = std::fmod(x, two_pi);
    const double k = std::floor(x * two_over_pi + 0.5);
    const double r = ((x - k * half_pi_1) - k * half_pi_2) - k * half_pi_3;
    // k mod 4, exact for every double k: beyond 2^54 every k is a multiple of 4.
    const double quadrant = k - 4.0 * std::floor(k * 0.25);
    return {r, static_cast<int>(quadrant)};
}

}  // namespace

float sin_f32(float radians) {
    if (!std::isfinite(radians)) return radians - radians;
    if (radians == 0) return radians;  // keeps the sign of zero
    const Reduced a = reduce(radians);
    switch (a.quadrant) {
        case 0:
            return static_cast<float>(sin_series(a.r));
        case 1:
            return static_cast<float>(cos_series(a.r));
        case 2:
            return static_cast<float>(-sin_series(a.r));
        default:
            return static_cast<float>(-cos_series(a.r));
    }
}

float cos_f32(float radians) {
    if (!std::isfinite(radians)) return radians - radians;
    const Reduced a = reduce(radians);
    switch (a.quadrant) {
        case 0:
            return static_cast<float>(cos_series(a.r));
        case 1:
            return static_cast<float>(-sin_series(a.r));
        case 2:
            return static_cast<float>(-cos_series(a.r));
        default:
            return static_cast<float>(sin_series(a.r));
    }
}

}  // namespace varlo
