#include "common/hex_colour.hpp"

#include <cstdint>

#include "common/text.hpp"

namespace varlo {

namespace {

std::optional<std::uint32_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

std::optional<std::array<float, 3>> parse_hex_colour(std::string_view text) {
    text = trim_white_space(text);
    while (text.starts_with('#')) text.remove_prefix(1);
    while (text.starts_with("0x")) text.remove_prefix(2);
    if (text.size() != 6) return std::nullopt;
    // The six bytes are one unsigned hexadecimal number, whose reader takes
    // a leading '+' (leaving five digits).
    std::string_view digits = text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t value = 0;
    for (const char c : digits) {
        const std::optional<std::uint32_t> digit = hex_digit(c);
        if (!digit) return std::nullopt;
        value = value * 16 + *digit;
    }
    return std::array<float, 3>{static_cast<float>((value >> 16) & 0xff) / 255.0f,
                                static_cast<float>((value >> 8) & 0xff) / 255.0f,
                                static_cast<float>(value & 0xff) / 255.0f};
}

}  // namespace varlo
