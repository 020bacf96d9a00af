/*
 * Turns test text into byte vectors, keys and shared buffers and bytes back into lowercase hex,
 * with the key and shared forms built on the two plain converters.
 */
#include "tests/net/test_bytes.hpp"

namespace varlo::test {

std::vector<uint8_t> bytes_from_hex(std::string_view text) {
    // Setting bit 0x20 folds upper case into lower, so 'B' gives 98 - 97 + 10 = 11.
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::vector<uint8_t> out;
    // Holds the pending upper digit; -1 means none, since 0 is a real digit.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\n') continue;
        if (high < 0) {
            high = digit(c);
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | digit(c)));
            high = -1;
        }
    }
    return out;
}

Key32 key_from_hex(std::string_view text) {
    std::vector<uint8_t> bytes = bytes_from_hex(text);
    Key32 key{};
    // Shorter text leaves the remaining key bytes zero, and bytes past the key's size are ignored.
    for (std::size_t i = 0; i < key.size() && i < bytes.size(); ++i) key[i] = bytes[i];
    return key;
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

SharedBytes shared_bytes_of(std::string_view text) { return SharedBytes(bytes_of(text)); }

std::string hex_of(const std::vector<uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace varlo::test
