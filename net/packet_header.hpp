#pragma once

// The clear 16-byte header of every data packet (kind, flags, connection id,
// sequence, acknowledgement and its delay): its flags, writer and reader.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "net/crypto.hpp"
#include "net/handshake.hpp"

namespace varlo {

// Bits of a data packet's flags byte.
enum class PacketFlags : uint8_t {
    None = 0,
    Disconnect = 1,  // the sender ends the connection; the unreliable part is the reason
    Voice = 2,       // the unreliable part is a voice packet
};

inline constexpr uint8_t known_packet_flags = 0x03;

constexpr PacketFlags operator|(PacketFlags a, PacketFlags b) {
    return static_cast<PacketFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

// Whether `flag` is among `flags`.
constexpr bool has_flag(PacketFlags flags, PacketFlags flag) {
    return (static_cast<uint8_t>(flags) & static_cast<uint8_t>(flag)) != 0;
}

// The clear first 16 bytes of every data packet, authenticated as associated
// data; all integers little-endian on the wire.
struct PacketHeader {
    PacketKind kind = PacketKind::Data;
    PacketFlags flags = PacketFlags::None;
    uint32_t connection_id = 0;
    uint32_t sequence = 0;
    uint32_t ack = 0;        // the highest sequence received from the peer
    uint16_t ack_delay = 0;  // how long ago `ack` arrived, in 100-microsecond units

    friend bool operator==(const PacketHeader&, const PacketHeader&) = default;
};

using PacketHeaderBytes = std::array<uint8_t, clear_header_size>;

PacketHeaderBytes write_packet_header(const PacketHeader& header);

// The header of a datagram of at least 16 bytes whose first byte is 1; the
// flags byte is kept whole, unknown bits included.
std::optional<PacketHeader> read_packet_header(std::span<const uint8_t> datagram);

}  // namespace varlo
