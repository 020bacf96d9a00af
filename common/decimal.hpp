#pragma once

#include <concepts>
#include <limits>
#include <optional>
#include <string_view>

namespace varlo {

// An unsigned decimal word: an optional '+', then at least one digit and
// nothing else, with a value that fits the type.
template <std::unsigned_integral Int>
std::optional<Int> parse_unsigned(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    Int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<Int>(c - '0');
        if (value > (std::numeric_limits<Int>::max() - digit) / 10) return std::nullopt;
        value = static_cast<Int>(value * 10 + digit);
    }
    return value;
}

}  // namespace varlo
