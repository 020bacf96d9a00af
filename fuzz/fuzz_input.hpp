#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fatal.hpp"

namespace varlo::fuzz {

// Takes typed values off the front of a fuzzer's input; past its end every
// value reads as zero and every piece as empty, so a target never has to
// check lengths itself.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, std::size_t size) : rest_(data, size) {}

    bool empty() const { return rest_.empty(); }
    std::size_t remaining() const { return rest_.size(); }

    uint8_t u8() {
        if (rest_.empty()) return 0;
        const uint8_t value = rest_.front();
        rest_ = rest_.subspan(1);
        return value;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
    uint64_t u64() { return static_cast<uint64_t>(u32()) | (static_cast<uint64_t>(u32()) << 32); }
    bool flag() { return (u8() & 1) != 0; }

    std::span<const uint8_t> bytes(std::size_t count) {
        const std::size_t taken = count < rest_.size() ? count : rest_.size();
        std::span<const uint8_t> piece = rest_.first(taken);
        rest_ = rest_.subspan(taken);
        return piece;
    }
    // A piece whose length is the next byte (or two bytes when `wide`).
    std::span<const uint8_t> sized_bytes(bool wide = false) { return bytes(wide ? u16() : u8()); }
    std::vector<uint8_t> sized_vector(bool wide = false) {
        std::span<const uint8_t> piece = sized_bytes(wide);
        return {piece.begin(), piece.end()};
    }
    std::string sized_text(bool wide = false) {
        std::span<const uint8_t> piece = sized_bytes(wide);
        return {piece.begin(), piece.end()};
    }
    std::span<const uint8_t> rest() { return bytes(rest_.size()); }

private:
    std::span<const uint8_t> rest_;
};

inline std::string_view text_of(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A property the code under test broke: reported like a crash, so that the
// fuzzer keeps the input and the replay test fails.
[[noreturn]] inline void broken(const char* what) {
    fatal(std::string("fuzz check failed: ") + what);
}

inline void check(bool holds, const char* what) {
    if (!holds) broken(what);
}

}  // namespace varlo::fuzz
