#pragma once

// The integer text the HUD's damage numbers and the menus' setting rows
// share: plain decimal, a '-' in front of a negative value, nothing else.
// Entry point: format_int.

#include <cstdint>
#include <string>

namespace varlo {

// No leading zeros, blanks, grouping or plus sign; the most negative value
// prints in full.
std::string format_int(std::int32_t value);

}  // namespace varlo
