#pragma once

// One encrypted connection's record, shared by both ends: sequence numbers,
// acknowledgements, the reliable window and round-trip samples, and the free
// functions that seal outgoing packets and accept incoming ones. No socket and
// no clock: datagrams and `now` are passed in.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/instant.hpp"
#include "net/crypto.hpp"
#include "net/message_queue.hpp"
#include "net/shared_bytes.hpp"
#include "net/packet_header.hpp"
#include "net/udp_socket.hpp"

namespace varlo {

// Which end of the connection this record is: the client seals with c2s and
// opens with s2c, the server the reverse.
enum class ConnectionSide : uint8_t { Client, Server };

struct ReliableMessage {
    uint32_t id = 0;
    SharedBytes bytes;

    friend bool operator==(const ReliableMessage&, const ReliableMessage&) = default;
};

inline std::size_t message_length(const ReliableMessage& message) { return message.bytes.size(); }

// When one of the last sent packets was sealed; the instant is cleared once
// the packet has given its round-trip sample.
struct SendTime {
    uint32_t sequence = 0;
    std::optional<Instant> sealed;
};

inline constexpr std::size_t max_reliable_message_size = 994;
inline constexpr std::size_t max_pending_bytes = 32768;
inline constexpr std::size_t max_messages_in_flight = 64;
inline constexpr std::size_t reliable_message_overhead = 6;  // u32 id, u16 length
inline constexpr std::size_t send_time_slots = 64;
inline constexpr std::size_t payload_prefix_size = 5;  // reliable ack, message count
inline constexpr std::size_t empty_packet_size = clear_header_size + payload_prefix_size + aead_tag_size;
inline constexpr std::chrono::seconds connection_timeout{10};
inline constexpr std::chrono::milliseconds keepalive_interval{100};

// A sequence number must never come round again under the same key (it is
// the AEAD nonce), so ordinary packets stop one short of the end of the
// range and the very last number is kept for the packet that says goodbye.
inline constexpr uint32_t last_ordinary_sequence = 0xFFFF'FFFE;
inline constexpr uint32_t last_sequence = 0xFFFF'FFFF;
inline constexpr std::string_view sequence_exhausted_reason = "connection used up its packet numbers";

// One peer session, the same record at both ends.
struct Connection {
    MessageQueue<ReliableMessage> in_flight;  // sent, not yet acknowledged, in id order
    MessageQueue<SharedBytes> pending;        // waiting for room in the window
    Instant last_receive;                      // base of ack_delay
    Instant last_heard;                        // base of the time-out
    Instant last_send;                         // base of the keepalive
    std::optional<std::chrono::nanoseconds> srtt;
    std::array<SendTime, send_time_slots> send_times{};  // slot = sequence mod 64
    SocketAddress peer;
    SessionKeys keys;
    Key32 peer_key{};   // the client's public key (server side), to know its "connect" again
    Instant opened{};   // when the handshake made the connection
    uint64_t packets_received = 0;
    uint64_t packets_sent = 0;
    uint64_t bytes_received = 0;
    uint64_t bytes_sent = 0;
    uint32_t connection_id = 0;
    uint32_t out_sequence = 0;  // sequence of the last packet sealed
    uint32_t in_sequence = 0;   // highest sequence accepted from the peer
    uint32_t lost = 0;          // peer packets never accepted
    uint32_t next_reliable_id = 1;
    uint32_t last_reliable_id = 0;  // last reliable message accepted from the peer, in order
    ConnectionSide side = ConnectionSide::Client;
};

// A fresh connection as the completed handshake makes it.
Connection new_connection(ConnectionSide side, uint32_t connection_id, const SocketAddress& peer,
                          const SessionKeys& keys, Instant now);

// The bytes the messages in flight take in every packet, headers included.
inline std::size_t window_bytes(const Connection& connection) {
    return reliable_message_overhead * connection.in_flight.size() + connection.in_flight.bytes();
}

// The lengths of the messages waiting in `pending`.
inline std::size_t pending_bytes(const Connection& connection) { return connection.pending.bytes(); }

// Appends the message to `pending` and fills the window when the message is
// at most 994 bytes and the waiting bytes stay within 32768; false (nothing
// queued) otherwise, and the caller decides what a broken limit means.
[[nodiscard]] bool queue_reliable(Connection& connection, std::span<const uint8_t> message);

// The same with bytes that other connections may hold too, not copied.
[[nodiscard]] bool queue_reliable(Connection& connection, SharedBytes message);

// Moves waiting messages into the window while it has room, in order.
void fill_reliable_window(Connection& connection);

// Builds, seals and records one packet carrying every message in flight.
// Nothing when the connection has no unused sequence number left for it
// (see last_ordinary_sequence); the owner then ends the connection.
std::optional<std::vector<uint8_t>> seal_packet(Connection& connection, PacketFlags flags,
                                                std::span<const uint8_t> unreliable, Instant now);

// The same into `datagram`, its bytes replaced and its storage kept, for a
// sender that seals for every client on every pass; false for none.
bool seal_packet_into(std::vector<uint8_t>& datagram, Connection& connection, PacketFlags flags,
                      std::span<const uint8_t> unreliable, Instant now);

// What an accepted packet delivers after its reliable messages.
enum class PacketEnding {
    Nothing,     // no flag and an empty unreliable part
    Disconnect,  // the peer ended the connection; `unreliable` is the reason
    Voice,       // a voice packet, possibly empty
    Unreliable,  // unreliable data, not empty
};

struct AcceptedPacket {
    std::vector<std::vector<uint8_t>> reliable;  // newly accepted, in order
    PacketFlags flags = PacketFlags::None;
    std::vector<uint8_t> unreliable;

    PacketEnding ending() const;
};

// Checks, opens and takes in one data packet from the connection's peer.
// Forged, damaged, repeated and late datagrams change nothing and give
// nothing; a packet without a whole payload prefix, or with a malformed
// reliable block, updates the connection but delivers nothing. The opened
// bytes, and so the unreliable part, take the storage of `room`.
std::optional<AcceptedPacket> accept_packet(Connection& connection, std::span<const uint8_t> datagram, Instant now,
                                            std::vector<uint8_t> room = {});

enum class TimerAction {
    Nothing,
    TimedOut,              // more than 10 s of silence: end without sending
    OutOfSequenceNumbers,  // end by the owner's decision with sequence_exhausted_reason
    SendKeepalive,         // more than 100 ms since the last packet: seal an empty one
};

// What the owner's poll must do for this connection after reading.
TimerAction connection_timer_action(const Connection& connection, Instant now);

}  // namespace varlo
