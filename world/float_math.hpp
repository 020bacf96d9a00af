#pragma once

#include <cmath>

namespace varlo {

// The one sine, cosine and square root of everything that client and server
// must compute alike (movement, spawn points). A libm's sinf and cosf differ
// between systems in their last bits; these give the same bits on every
// IEEE-754 machine as long as nothing is fused or reordered (-ffp-contract=off,
// no fast-math).

// Sine and cosine of an angle in radians, within one unit in the last place of
// the true value for |radians| up to about 1.6e6, and deterministic (though no
// longer accurate) beyond. Infinite or NaN input gives NaN.
float sin_f32(float radians);
float cos_f32(float radians);

// The correctly rounded square root, which IEEE-754 fixes to the bit.
inline float sqrt_f32(float value) { return std::sqrt(value); }

}  // namespace varlo
