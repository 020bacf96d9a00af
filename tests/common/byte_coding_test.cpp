// The one little-endian coding: what each writer lays down byte for byte,
// that the offset readers give it back, and that the bounded reader never
// reads past its bytes nor moves on a read it refuses.
#include "common/byte_coding.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace varlo {
namespace {

TEST(ByteCodingTest, WritersLayTheLowByteFirst) {
    std::vector<std::uint8_t> out;
    append_u8(out, 0x01);
    append_u16(out, 0x0302);
    append_u32(out, 0x07060504);
    append_u64(out, 0x0f0e0d0c0b0a0908);
    append_f32(out, 1.0f);  // 0x3f800000
    const std::vector<std::uint8_t> expected{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
                                             0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x00, 0x80, 0x3f};
    EXPECT_EQ(out, expected);

    std::array<std::uint8_t, 8> buffer{};
    store_le<std::uint16_t>(buffer, 1, 0xbbaa);
    store_le<std::uint32_t>(buffer, 3, 0xfffefdfc);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{0x00, 0xaa, 0xbb, 0xfc, 0xfd, 0xfe, 0xff, 0x00}));
}

TEST(ByteCodingTest, OffsetReadersGiveBackWhatWasWritten) {
    const std::array<std::uint8_t, 12> bytes{0xff, 0xfe, 0xff, 0xff, 0xff, 0x00, 0x00, 0xc0, 0x7f, 0x01, 0x02, 0x03};
    EXPECT_EQ(read_u16_le(bytes, 0), 0xfeffu);
    EXPECT_EQ(read_u32_le(bytes, 1), 0xfffffffeu);
    EXPECT_EQ(read_i32_le(bytes, 1), -2);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_f32_le(bytes, 5)), 0x7fc00000u);  // a NaN keeps its bits
    EXPECT_EQ(read_u64_le(bytes, 4), 0x030201'7fc00000'ffu);
}

TEST(ByteCodingTest, ReaderRefusesAShortFieldWithoutMoving) {
    const std::array<std::uint8_t, 7> bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.u16(), 0x2211u);
    EXPECT_EQ(reader.u64(), std::nullopt);
    EXPECT_EQ(reader.remaining(), 5u);
    EXPECT_EQ(reader.u32(), 0x66554433u);
    EXPECT_EQ(reader.u16(), std::nullopt);
    EXPECT_EQ(reader.u8(), 0x77u);
    EXPECT_EQ(reader.u8(), std::nullopt);
    EXPECT_EQ(reader.remaining(), 0u);

    ByteReader empty(std::span<const std::uint8_t>{});
    EXPECT_EQ(empty.u8(), std::nullopt);
    EXPECT_EQ(empty.remaining(), 0u);
}

}  // namespace
}  // namespace varlo
