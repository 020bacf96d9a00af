#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace varlo {

// A float to integer conversion that never has undefined behaviour: NaN gives
// 0, values beyond the target range give its nearest end, the rest truncate
// toward zero.
template <std::integral Int, std::floating_point Float>
constexpr Int saturating_cast(Float value) {
    if (std::isnan(value)) return 0;
    constexpr Float low = static_cast<Float>(std::numeric_limits<Int>::min());
    // The maximum of a 32/64-bit integer is not representable as a float; its
    // rounded value is one past the end, so compare with >=.
    constexpr Float high = static_cast<Float>(std::numeric_limits<Int>::max());
    if (value <= low) return std::numeric_limits<Int>::min();
    if (value >= high) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace varlo
