#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varlo {

// Readers of little-endian fields; the caller has checked that the four bytes
// at the offset exist.
inline std::uint32_t read_u32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

inline std::int32_t read_i32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int32_t>(read_u32_le(bytes, offset));
}

inline float read_f32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<float>(read_u32_le(bytes, offset));
}

}  // namespace varlo
