#include "net/server_sending.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "net/connection.hpp"
#include "net/handshake.hpp"
#include "platform/fatal.hpp"

namespace varlo {
namespace {

// Ends a client that sending cannot serve any longer and keeps the event for
// the host, which did not ask for the end and must still hear of it.
void end_while_sending(NetServer& net, std::size_t slot, std::string_view reason, Instant now) {
    disconnect_client(net, slot, reason, now);
    net.send_events.emplace_back(ServerEvent::Disconnected{slot, std::string(reason)});
}

void seal_and_send(NetServer& net, std::size_t slot, PacketFlags flags, std::span<const uint8_t> data, Instant now) {
    Connection& connection = *net.connections[slot];
    // Every packet is sealed in the same buffer, which keeps its storage: a
    // server seals one for every client on every pass. The datagram is
    // copied out by the sending below, so the buffer is free again after it.
    thread_local std::vector<uint8_t> datagram;
    if (!seal_packet_into(datagram, connection, flags, data, now)) {
        end_while_sending(net, slot, sequence_exhausted_reason, now);
        return;
    }
    // A client reads at most max_datagram_size bytes and drops the rest:
    // a longer datagram would be sent for nothing.
    if (datagram.size() > max_datagram_size) {
        net.send_log.push_back(oversize_datagram_line(slot, datagram.size()));
        return;
    }
    net.simulator.send(net.socket, datagram, connection.peer, now);
}

// The packet that follows every queueing, or the end of a client whose
// limits the message broke.
void send_after_queueing(NetServer& net, std::size_t slot, bool queued, Instant now) {
    if (!queued) {
        end_while_sending(net, slot, unconfirmed_messages_reason, now);
        return;
    }
    seal_and_send(net, slot, PacketFlags::None, {}, now);
}

}  // namespace

void send_reliable(NetServer& net, std::size_t slot, std::span<const uint8_t> message, Instant now) {
    if (!net.is_occupied(slot)) return;
    send_after_queueing(net, slot, queue_reliable(*net.connections[slot], message), now);
}

void send_reliable(NetServer& net, std::size_t slot, const SharedBytes& message, Instant now) {
    if (!net.is_occupied(slot)) return;
    send_after_queueing(net, slot, queue_reliable(*net.connections[slot], message), now);
}

void send_unreliable(NetServer& net, std::size_t slot, PacketFlags flags, std::span<const uint8_t> data, Instant now) {
    if (!net.is_occupied(slot)) return;
    seal_and_send(net, slot, flags, data, now);
}

void disconnect_client(NetServer& net, std::size_t slot, std::string_view reason, Instant now) {
    if (slot >= net.connections.size()) {
        fatal(fmt::format("disconnect_client: slot {} of {}", slot, net.connections.size()));
    }
    std::optional<Connection>& held = net.connections[slot];
    if (!held) return;
    // A reason the client could not receive in one datagram (a long ban text
    // from the backend) would leave it waiting for a time-out instead.
    const std::size_t used = empty_packet_size + window_bytes(*held);
    const std::string fitted =
        cut_on_char_boundary(std::string(reason), used < max_datagram_size ? max_datagram_size - used : 0);
    std::span<const uint8_t> reason_bytes(reinterpret_cast<const uint8_t*>(fitted.data()), fitted.size());
    std::optional<std::vector<uint8_t>> datagram = seal_packet(*held, PacketFlags::Disconnect, reason_bytes, now);
    if (datagram) net.simulator.send(net.socket, *datagram, held->peer, now);
    held.reset();
}

std::vector<ServerEvent> take_send_events(NetServer& net) { return std::exchange(net.send_events, {}); }

std::vector<std::string> take_send_log(NetServer& net) { return std::exchange(net.send_log, {}); }

std::string oversize_datagram_line(std::size_t slot, std::size_t size) {
    return "datagram of " + std::to_string(size) + " bytes for client " + std::to_string(slot) +
           " not sent: longer than the " + std::to_string(max_datagram_size) + " bytes a client reads";
}

}  // namespace varlo
