#include "net/packet_header.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "tests/net/test_bytes.hpp"

namespace varlo {
namespace {

using test::bytes_from_hex;

TEST(PacketHeaders, AreWrittenLittleEndianAtTheirOffsets) {
    PacketHeader header;
    header.flags = PacketFlags::Disconnect;
    header.connection_id = 0xA1B2C3D4;
    header.sequence = 0x11223344;
    header.ack = 0xFFFFFFFE;
    header.ack_delay = 0xBEEF;
    PacketHeaderBytes bytes = write_packet_header(header);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              bytes_from_hex("01 01 d4c3b2a1 44332211 feffffff efbe"));
}

TEST(PacketHeaders, ReadBackWhatWasWritten) {
    PacketHeader header;
    header.flags = PacketFlags::Voice;
    header.connection_id = 7;
    header.sequence = 0x80000001;
    header.ack = 3;
    header.ack_delay = 65535;
    PacketHeaderBytes bytes = write_packet_header(header);
    EXPECT_EQ(read_packet_header(bytes), header);
}

TEST(PacketHeaders, KeepUnknownFlagBitsWhenRead) {
    std::vector<uint8_t> bytes = bytes_from_hex("01 ff 01000000 02000000 03000000 0400");
    std::optional<PacketHeader> header = read_packet_header(bytes);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(static_cast<uint8_t>(header->flags), 0xff);
    EXPECT_TRUE(has_flag(header->flags, PacketFlags::Disconnect));
    EXPECT_TRUE(has_flag(header->flags, PacketFlags::Voice));
    EXPECT_EQ(header->connection_id, 1u);
    EXPECT_EQ(header->sequence, 2u);
    EXPECT_EQ(header->ack, 3u);
    EXPECT_EQ(header->ack_delay, 4u);
}

TEST(PacketHeaders, AreNotReadFromShortOrConnectionlessDatagrams) {
    EXPECT_EQ(read_packet_header(bytes_from_hex("01 00 01000000 02000000 03000000 04")), std::nullopt);
    EXPECT_EQ(read_packet_header(bytes_from_hex("00 00 01000000 02000000 03000000 0400")), std::nullopt);
    EXPECT_EQ(read_packet_header(std::vector<uint8_t>{}), std::nullopt);
}

}  // namespace
}  // namespace varlo
