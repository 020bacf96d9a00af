#pragma once

// Ends the program when a condition that callers always keep is found
// broken (a size that cannot be, a handle a successful call left empty):
// going on would draw garbage or crash later far from the cause.
// Entry point: fatal.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace varlo {

[[noreturn]] inline void fatal(std::string_view text) {
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace varlo
