#pragma once

namespace varlo {

// The larger of the number and the bound; NaN gives the bound.
constexpr float at_least(float number, float bound) { return number > bound ? number : bound; }

}  // namespace varlo
