#include "net/packet_header.hpp"

#include <cstddef>

namespace varlo {
namespace {

template <typename Int>
void put_le(PacketHeaderBytes& out, std::size_t offset, Int value) {
    for (std::size_t i = 0; i < sizeof(Int); ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

template <typename Int>
Int get_le(std::span<const uint8_t> in, std::size_t offset) {
    Int value = 0;
    for (std::size_t i = 0; i < sizeof(Int); ++i) value = static_cast<Int>(value | Int{in[offset + i]} << (8 * i));
    return value;
}

}  // namespace

PacketHeaderBytes write_packet_header(const PacketHeader& header) {
    PacketHeaderBytes out{};
    out[0] = static_cast<uint8_t>(header.kind);
    out[1] = static_cast<uint8_t>(header.flags);
    put_le<uint32_t>(out, 2, header.connection_id);
    put_le<uint32_t>(out, 6, header.sequence);
    put_le<uint32_t>(out, 10, header.ack);
    put_le<uint16_t>(out, 14, header.ack_delay);
    return out;
}

std::optional<PacketHeader> read_packet_header(std::span<const uint8_t> datagram) {
    if (datagram.size() < clear_header_size || datagram[0] != static_cast<uint8_t>(PacketKind::Data)) {
        return std::nullopt;
    }
    PacketHeader header;
    header.flags = static_cast<PacketFlags>(datagram[1]);
    header.connection_id = get_le<uint32_t>(datagram, 2);
    header.sequence = get_le<uint32_t>(datagram, 6);
    header.ack = get_le<uint32_t>(datagram, 10);
    header.ack_delay = get_le<uint16_t>(datagram, 14);
    return header;
}

}  // namespace varlo
