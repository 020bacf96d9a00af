#pragma once

// Little-endian coding of fixed-width numbers, the one coding that map files,
// demos and every wire message use. Three shapes, for three kinds of caller:
//   - append_u8 … append_f32 add a number to the end of a message being built;
//   - store_le fills a fixed buffer at an offset, and read_u16_le … read_f32_le
//     read at an offset whose bytes the caller has already checked exist
//     (map lumps, packet headers);
//   - ByteReader walks received bytes one field after another, checking the
//     bytes left on every read.
// Pure functions of their arguments: no state, no allocation beyond the
// vector being appended to.

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varlo {

template <std::unsigned_integral Int>
Int read_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    Int value = 0;
    for (std::size_t i = 0; i < sizeof(Int); ++i) value = static_cast<Int>(value | Int{bytes[offset + i]} << (8 * i));
    return value;
}

inline std::uint16_t read_u16_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return read_le<std::uint16_t>(bytes, offset);
}
inline std::uint32_t read_u32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return read_le<std::uint32_t>(bytes, offset);
}
inline std::uint64_t read_u64_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return read_le<std::uint64_t>(bytes, offset);
}
inline std::int32_t read_i32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int32_t>(read_u32_le(bytes, offset));
}
inline float read_f32_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<float>(read_u32_le(bytes, offset));
}

// Writes the value's bytes at the offset; the caller has sized the buffer.
template <std::unsigned_integral Int>
void store_le(std::span<std::uint8_t> out, std::size_t offset, Int value) {
    for (std::size_t i = 0; i < sizeof(Int); ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::unsigned_integral Int>
void append_le(std::vector<std::uint8_t>& out, Int value) {
    // One growth check for the whole value rather than one per byte.
    std::array<std::uint8_t, sizeof(Int)> bytes;
    for (std::size_t i = 0; i < sizeof(Int); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void append_u8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }
inline void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) { append_le(out, value); }
inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) { append_le(out, value); }
inline void append_u64(std::vector<std::uint8_t>& out, std::uint64_t value) { append_le(out, value); }
inline void append_f32(std::vector<std::uint8_t>& out, float value) {
    append_u32(out, std::bit_cast<std::uint32_t>(value));
}

// Reads numbers from received bytes in order; every read checks the bytes
// that are left and yields none, without moving, when too few remain.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - at_; }

    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<std::uint64_t> u64();

private:
    template <std::unsigned_integral Int>
    std::optional<Int> next();

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace varlo
