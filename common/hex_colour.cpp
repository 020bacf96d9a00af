#include "common/hex_colour.hpp"

namespace varlo {

namespace {

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

}  // namespace

std::optional<std::array<float, 3>> parse_hex_colour(std::string_view text) {
    while (text.starts_with('#')) text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    std::array<float, 3> colour{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<int> high = hex_digit(text[2 * i]);
        const std::optional<int> low = hex_digit(text[2 * i + 1]);
        if (!high || !low) return std::nullopt;
        colour[i] = static_cast<float>(*high * 16 + *low) / 255.0f;
    }
    return colour;
}

}  // namespace varlo
