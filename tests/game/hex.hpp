#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::testing {

// Bytes as lower-case hex, two digits each, no separators.
inline std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Hex digits to bytes; spaces between them are for reading and are skipped.
inline std::vector<std::uint8_t> from_hex(std::string_view text) {
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ') continue;
        if (high < 0) {
            high = value(c);
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + value(c)));
            high = -1;
        }
    }
    return bytes;
}

// The same hex with the reading spaces taken out.
inline std::string compact_hex(std::string_view text) { return to_hex(from_hex(text)); }

}  // namespace varlo::testing
