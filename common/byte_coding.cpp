#include "common/byte_coding.hpp"

namespace varlo {

template <std::unsigned_integral Int>
std::optional<Int> ByteReader::next() {
    if (remaining() < sizeof(Int)) return std::nullopt;
    const Int value = read_le<Int>(bytes_, at_);
    at_ += sizeof(Int);
    return value;
}

std::optional<std::uint8_t> ByteReader::u8() { return next<std::uint8_t>(); }
std::optional<std::uint16_t> ByteReader::u16() { return next<std::uint16_t>(); }
std::optional<std::uint32_t> ByteReader::u32() { return next<std::uint32_t>(); }
std::optional<std::uint64_t> ByteReader::u64() { return next<std::uint64_t>(); }

}  // namespace varlo
