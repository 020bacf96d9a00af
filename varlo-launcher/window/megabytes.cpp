#include "varlo-launcher/window/megabytes.hpp"

#include <cmath>

#include <fmt/format.h>

namespace varlo {

std::string megabytes_text(std::uint64_t bytes) {
    // The default rounding mode is to nearest, ties to even.
    return fmt::format("{:.0f}", std::nearbyint(static_cast<double>(bytes) / 1'000'000.0));
}

}  // namespace varlo
