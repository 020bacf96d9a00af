#include "net/net_server.hpp"

#include <array>
#include <chrono>
#include <tuple>
#include <utility>
#include <variant>

#include "net/datagram_reading.hpp"
#include "net/handshake.hpp"
#include "platform/instant.hpp"
#include "net/server_handshake.hpp"
#include "net/server_sending.hpp"

namespace varlo {
namespace {

// A poll's worth of datagrams; what more a flood leaves is freed.
constexpr std::size_t max_spare_buffers = max_datagrams_per_poll;

void deliver_data_packet(NetServer& net, std::span<const uint8_t> datagram, const SocketAddress& from, Instant now,
                         std::vector<ServerEvent>& events) {
    if (datagram.size() < clear_header_size) return;
    // The port first: it tells most peers apart, and at less cost than the
    // whole address (the same outcome, as equal addresses have equal ports).
    const auto from_peer = [&from](const std::optional<Connection>& connection) {
        return connection && connection->peer.port == from.port && connection->peer == from;
    };
    std::size_t slot = 0;
    while (slot < net.connections.size() && !from_peer(net.connections[slot])) ++slot;
    if (slot == net.connections.size()) return;
    std::vector<uint8_t> room;
    if (!net.spare_buffers.empty()) {
        room = std::move(net.spare_buffers.back());
        net.spare_buffers.pop_back();
    }
    std::optional<AcceptedPacket> accepted = accept_packet(*net.connections[slot], datagram, now, std::move(room));
    if (!accepted) return;
    for (std::vector<uint8_t>& message : accepted->reliable) {
        events.emplace_back(ServerEvent::Reliable{slot, std::move(message)});
    }
    switch (accepted->ending()) {
        case PacketEnding::Disconnect:
            // Whatever text the client gave, the host hears the one reason.
            net.connections[slot].reset();
            events.emplace_back(ServerEvent::Disconnected{slot, std::string(client_left_reason)});
            break;
        case PacketEnding::Voice:
            events.emplace_back(ServerEvent::Voice{slot, std::move(accepted->unreliable)});
            break;
        case PacketEnding::Unreliable:
            events.emplace_back(ServerEvent::Unreliable{slot, std::move(accepted->unreliable)});
            break;
        case PacketEnding::Nothing:
            break;
    }
}

void run_connection_timers(NetServer& net, Instant now, std::vector<ServerEvent>& events) {
    for (std::size_t slot = 0; slot < net.connections.size(); ++slot) {
        std::optional<Connection>& connection = net.connections[slot];
        if (!connection) continue;
        switch (connection_timer_action(*connection, now)) {
            case TimerAction::Nothing:
                break;
            case TimerAction::TimedOut:
                connection.reset();
                events.emplace_back(ServerEvent::Disconnected{slot, std::string(client_timed_out_reason)});
                break;
            case TimerAction::OutOfSequenceNumbers:
                disconnect_client(net, slot, sequence_exhausted_reason, now);
                events.emplace_back(ServerEvent::Disconnected{slot, std::string(sequence_exhausted_reason)});
                break;
            case TimerAction::SendKeepalive:
                send_unreliable(net, slot, PacketFlags::None, {}, now);
                break;
        }
    }
}

void expire_challenges(NetServer& net, Instant now) {
    std::erase_if(net.pending_challenges, [now](const auto& entry) {
        return std::chrono::duration_cast<std::chrono::seconds>(time_since(now, entry.second.created)) >=
               challenge_lifetime;
    });
}

}  // namespace

bool SocketAddressOrder::operator()(const SocketAddress& a, const SocketAddress& b) const {
    return std::tie(a.family, a.ip, a.port, a.flow_info, a.scope_id) <
           std::tie(b.family, b.ip, b.port, b.flow_info, b.scope_id);
}

Result<NetServer> create_net_server(UdpSocket socket, std::size_t slot_count, std::string version,
                                    uint16_t bound_port) {
    // A failure here drops, and so closes, the socket.
    if (Status non_blocking = socket.set_non_blocking(); !non_blocking) return failure(non_blocking.error());
    NetSimulator simulator(server_simulator_seed(std::chrono::system_clock::now(), bound_port));
    return NetServer{std::vector<std::optional<Connection>>(slot_count),
                     std::move(version),
                     {},
                     std::move(simulator),
                     std::move(socket),
                     {},
                     {},
                     {},
                     {},
                     {},
                     0};
}

Result<NetServer> bind_server_socket(uint16_t port, std::size_t slot_count, std::string version) {
    Result<UdpSocket> socket = UdpSocket::bind(SocketAddress::any(SocketAddress::Family::IPv4, port));
    if (!socket) return failure(socket.error());
    return create_net_server(std::move(*socket), slot_count, std::move(version), port);
}

std::vector<ServerEvent> poll_server_socket(NetServer& net, Instant now) {
    std::vector<ServerEvent> events = std::exchange(net.spare_events, {});
    for (ServerEvent& event : take_send_events(net)) events.push_back(std::move(event));
    net.simulator.flush(net.socket, now);
    std::array<uint8_t, max_datagram_size> buffer;
    const ReadingSummary read = read_waiting_datagrams(net.socket, buffer, [&](std::span<const uint8_t> datagram, const SocketAddress& from) {
        const std::optional<PacketKind> kind = packet_kind_of(datagram);
        if (kind == PacketKind::Data) {
            deliver_data_packet(net, datagram, from, now, events);
        } else if (kind == PacketKind::Connectionless) {
            handle_connectionless_datagram(net, datagram, from, now, events);
        }
        return true;
    });
    net.datagrams_read += read.handled;
    run_connection_timers(net, now, events);
    // A keepalive that found no sequence number left ended its client too.
    for (ServerEvent& event : take_send_events(net)) events.push_back(std::move(event));
    expire_challenges(net, now);
    return events;
}

void reuse_event_list(NetServer& net, std::vector<ServerEvent> handled) {
    for (ServerEvent& event : handled) {
        if (net.spare_buffers.size() == max_spare_buffers) break;
        std::visit(
            [&net](auto& value) {
                if constexpr (requires { value.data; }) {
                    if (value.data.capacity() != 0) net.spare_buffers.push_back(std::move(value.data));
                }
            },
            event.value);
    }
    handled.clear();
    net.spare_events = std::move(handled);
}

void send_connectionless(const DatagramSender& socket, const SocketAddress& address, std::string_view text) {
    (void)socket.send_to(address, connectionless_packet(text));
}

}  // namespace varlo
