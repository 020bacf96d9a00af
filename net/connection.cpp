#include "net/connection.hpp"

#include <algorithm>

#include "common/byte_coding.hpp"
#include "platform/instant.hpp"

namespace varlo {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

constexpr uint16_t longest_ack_delay = 65535;
constexpr microseconds ack_delay_unit{100};
// An acknowledgement covers a message when the message's id is at most this
// far behind it, counting round the end of the id range.
constexpr uint32_t ack_reach = 0x7FFF'FFFF;

const Key32& sealing_key(const Connection& connection) {
    return connection.side == ConnectionSide::Client ? connection.keys.c2s : connection.keys.s2c;
}

const Key32& opening_key(const Connection& connection) {
    return connection.side == ConnectionSide::Client ? connection.keys.s2c : connection.keys.c2s;
}

uint16_t ack_delay_of(nanoseconds held) {
    auto units = duration_cast<microseconds>(held).count() / ack_delay_unit.count();
    return static_cast<uint16_t>(std::min<int64_t>(units, longest_ack_delay));
}

bool may_seal(const Connection& connection, PacketFlags flags) {
    uint32_t limit = has_flag(flags, PacketFlags::Disconnect) ? last_sequence : last_ordinary_sequence;
    return connection.out_sequence < limit;
}

// Appends the payload: what the reliable window holds, then the unreliable
// part. Sized once and written in place, without a growth check per field:
// a server builds one for every packet it sends.
void append_payload(std::vector<uint8_t>& payload, const Connection& connection, std::span<const uint8_t> unreliable) {
    std::size_t at = payload.size();
    payload.resize(at + payload_prefix_size + window_bytes(connection) + unreliable.size());
    const std::span<uint8_t> out(payload);
    store_le(out, at, connection.last_reliable_id);
    out[at + 4] = static_cast<uint8_t>(connection.in_flight.size());
    at += payload_prefix_size;
    for (const ReliableMessage& message : connection.in_flight) {
        store_le(out, at, message.id);
        store_le(out, at + 4, static_cast<uint16_t>(message.bytes.size()));
        at += reliable_message_overhead;
        std::copy(message.bytes.begin(), message.bytes.end(), payload.data() + at);
        at += message.bytes.size();
    }
    std::copy(unreliable.begin(), unreliable.end(), payload.data() + at);
}

void take_round_trip_sample(Connection& connection, const PacketHeader& header, Instant now) {
    SendTime& slot = connection.send_times[header.ack % send_time_slots];
    if (!slot.sealed || slot.sequence != header.ack) return;
    nanoseconds elapsed = time_since(now, *slot.sealed);
    nanoseconds held = duration_cast<nanoseconds>(ack_delay_unit * header.ack_delay);
    nanoseconds sample = elapsed > held ? elapsed - held : nanoseconds(0);
    connection.srtt = connection.srtt ? (7 * *connection.srtt + sample) / 8 : sample;
    slot.sealed.reset();
}

void take_acknowledgement(Connection& connection, uint32_t reliable_ack) {
    while (!connection.in_flight.empty() && reliable_ack - connection.in_flight.front().id < ack_reach) {
        (void)connection.in_flight.pop_front();
    }
    fill_reliable_window(connection);
}

}  // namespace

Connection new_connection(ConnectionSide side, uint32_t connection_id, const SocketAddress& peer,
                          const SessionKeys& keys, Instant now) {
    Connection connection;
    connection.last_receive = now;
    connection.last_heard = now;
    connection.last_send = now;
    connection.peer = peer;
    connection.keys = keys;
    connection.connection_id = connection_id;
    connection.side = side;
    return connection;
}

std::optional<std::vector<uint8_t>> seal_packet(Connection& connection, PacketFlags flags,
                                                std::span<const uint8_t> unreliable, Instant now) {
    std::vector<uint8_t> datagram;
    if (!seal_packet_into(datagram, connection, flags, unreliable, now)) return std::nullopt;
    return datagram;
}

bool seal_packet_into(std::vector<uint8_t>& datagram, Connection& connection, PacketFlags flags,
                      std::span<const uint8_t> unreliable, Instant now) {
    if (!may_seal(connection, flags)) return false;
    const uint32_t sequence = ++connection.out_sequence;
    connection.send_times[sequence % send_time_slots] = {sequence, now};
    connection.last_send = now;

    PacketHeader header;
    header.flags = static_cast<PacketFlags>(static_cast<uint8_t>(flags) & known_packet_flags);
    header.connection_id = connection.connection_id;
    header.sequence = sequence;
    header.ack = connection.in_sequence;
    header.ack_delay = ack_delay_of(time_since(now, connection.last_receive));
    const PacketHeaderBytes header_bytes = write_packet_header(header);

    // Built and sealed in one buffer: a server seals a packet for every
    // client on every pass.
    datagram.clear();
    datagram.reserve(header_bytes.size() + payload_prefix_size + window_bytes(connection) + unreliable.size() +
                     aead_tag_size);
    datagram.insert(datagram.end(), header_bytes.begin(), header_bytes.end());
    append_payload(datagram, connection, unreliable);
    seal_payload_in_place(sealing_key(connection), sequence, header_bytes, datagram, header_bytes.size());

    connection.packets_sent += 1;
    connection.bytes_sent += datagram.size();
    return true;
}

PacketEnding AcceptedPacket::ending() const {
    if (has_flag(flags, PacketFlags::Disconnect)) return PacketEnding::Disconnect;
    if (has_flag(flags, PacketFlags::Voice)) return PacketEnding::Voice;
    return unreliable.empty() ? PacketEnding::Nothing : PacketEnding::Unreliable;
}

std::optional<AcceptedPacket> accept_packet(Connection& connection, std::span<const uint8_t> datagram, Instant now,
                                            std::vector<uint8_t> room) {
    std::optional<PacketHeader> header = read_packet_header(datagram);
    if (!header || header->connection_id != connection.connection_id) return std::nullopt;
    if (datagram.size() < clear_header_size + aead_tag_size) return std::nullopt;

    std::optional<std::vector<uint8_t>> opened =
        open_datagram(opening_key(connection), header->sequence, datagram, std::move(room));
    if (!opened) return std::nullopt;
    const auto ahead = static_cast<int32_t>(header->sequence - connection.in_sequence);
    if (ahead <= 0) return std::nullopt;  // repeated or late, authentic or not

    connection.lost += static_cast<uint32_t>(ahead) - 1;
    connection.in_sequence = header->sequence;
    connection.last_receive = now;
    connection.last_heard = now;
    take_round_trip_sample(connection, *header, now);
    connection.packets_received += 1;
    connection.bytes_received += datagram.size();

    const std::span<const uint8_t> plain(*opened);
    if (plain.size() < payload_prefix_size) return std::nullopt;
    take_acknowledgement(connection, read_u32_le(plain, 0));

    AcceptedPacket accepted;
    accepted.flags = header->flags;
    const std::size_t count = plain[4];
    std::size_t at = payload_prefix_size;
    for (std::size_t i = 0; i < count; ++i) {
        if (plain.size() - at < reliable_message_overhead) return std::nullopt;
        const uint32_t id = read_u32_le(plain, at);
        const std::size_t length = read_u16_le(plain, at + 4);
        at += reliable_message_overhead;
        if (plain.size() - at < length) return std::nullopt;
        if (id == connection.last_reliable_id + 1) {
            connection.last_reliable_id = id;
            accepted.reliable.emplace_back(plain.begin() + static_cast<std::ptrdiff_t>(at),
                                           plain.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        at += length;
    }
    // The unreliable part keeps the opened bytes' own storage: one buffer per
    // packet instead of two.
    opened->erase(opened->begin(), opened->begin() + static_cast<std::ptrdiff_t>(at));
    accepted.unreliable = std::move(*opened);
    return accepted;
}

TimerAction connection_timer_action(const Connection& connection, Instant now) {
    if (time_since(now, connection.last_heard) > connection_timeout) return TimerAction::TimedOut;
    if (connection.out_sequence >= last_ordinary_sequence) return TimerAction::OutOfSequenceNumbers;
    if (time_since(now, connection.last_send) > keepalive_interval) return TimerAction::SendKeepalive;
    return TimerAction::Nothing;
}

}  // namespace varlo
