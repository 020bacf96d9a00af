#include "common/int_text.hpp"

#include <fmt/format.h>

namespace varlo {

std::string format_int(std::int32_t value) {
    // The magnitude as an unsigned number, so -2147483648 has one too.
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    return fmt::format("{}{}", value < 0 ? "-" : "", magnitude);
}

}  // namespace varlo
