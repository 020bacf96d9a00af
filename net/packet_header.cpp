#include "net/packet_header.hpp"

#include <cstddef>

#include "common/byte_coding.hpp"

namespace varlo {

PacketHeaderBytes write_packet_header(const PacketHeader& header) {
    PacketHeaderBytes out{};
    out[0] = static_cast<uint8_t>(header.kind);
    out[1] = static_cast<uint8_t>(header.flags);
    store_le<uint32_t>(out, 2, header.connection_id);
    store_le<uint32_t>(out, 6, header.sequence);
    store_le<uint32_t>(out, 10, header.ack);
    store_le<uint16_t>(out, 14, header.ack_delay);
    return out;
}

std::optional<PacketHeader> read_packet_header(std::span<const uint8_t> datagram) {
    if (datagram.size() < clear_header_size || datagram[0] != static_cast<uint8_t>(PacketKind::Data)) {
        return std::nullopt;
    }
    PacketHeader header;
    header.flags = static_cast<PacketFlags>(datagram[1]);
    header.connection_id = read_u32_le(datagram, 2);
    header.sequence = read_u32_le(datagram, 6);
    header.ack = read_u32_le(datagram, 10);
    header.ack_delay = read_u16_le(datagram, 14);
    return header;
}

}  // namespace varlo
