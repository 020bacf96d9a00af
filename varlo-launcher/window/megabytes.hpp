#pragma once

// Sizes as the launcher's windows show them: the byte count divided by
// 1,000,000 as a 64-bit float, written with no decimals, rounded to the
// nearest whole number with an exact half going to the even neighbour
// (1,500,000 and 2,500,000 bytes both read 2). Entry point: megabytes_text.
// Pure.

#include <cstdint>
#include <string>

namespace varlo {

std::string megabytes_text(std::uint64_t bytes);

}  // namespace varlo
