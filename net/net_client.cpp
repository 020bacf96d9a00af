#include "net/net_client.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "net/datagram_reading.hpp"
#include "net/handshake.hpp"
#include "net/server_address.hpp"

namespace varlo {
namespace {

constexpr std::string_view left_reason = "left";

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string server_ended_reason(std::string_view reason) {
    return fmt::format("server ended the connection: {}", reason);
}

NetClient::NetClient(std::string name, std::string version, NetSimulator simulator, std::optional<std::string> ticket,
                     SocketAddress server, UdpSocket socket, const KeyPair& keys)
    : name_(std::move(name)),
      version_(std::move(version)),
      simulator_(std::move(simulator)),
      ticket_(std::move(ticket)),
      state_(NetConnecting{}),
      server_(server),
      socket_(std::move(socket)),
      keys_(keys) {}

Result<NetClient> NetClient::open(std::string_view address, std::string_view player_name, std::string_view version,
                                  const KeyPair& keys, std::optional<std::string_view> ticket) {
    Result<SocketAddress> server = resolve_server_address(address);
    if (!server) return failure(server.error());
    Result<UdpSocket> socket = UdpSocket::bind(SocketAddress::any(server->family));
    if (!socket) return failure(socket.error());
    // A failure here drops, and so closes, the socket.
    if (Status non_blocking = socket->set_non_blocking(); !non_blocking) return failure(non_blocking.error());
    NetSimulator simulator(client_simulator_seed(std::chrono::system_clock::now(), server->port));
    return NetClient(clean_player_name(player_name), std::string(version), std::move(simulator), keep_ticket(ticket),
                     *server, std::move(*socket), keys);
}

std::vector<NetEvent> NetClient::poll(Instant now) {
    std::vector<NetEvent> events;
    simulator_.flush(socket_, now);
    std::array<uint8_t, max_datagram_size> buffer;
    read_waiting_datagrams(socket_, buffer, [&](std::span<const uint8_t> datagram, const SocketAddress& from) {
        return handle_datagram(datagram, from, now, events);
    });
    if (std::holds_alternative<NetConnecting>(state_)) {
        run_request_step(now, events);
    } else if (std::holds_alternative<NetConnected>(state_)) {
        run_connection_timers(now, events);
    }
    return events;
}

bool NetClient::handle_datagram(std::span<const uint8_t> datagram, const SocketAddress& from, Instant now,
                                std::vector<NetEvent>& events) {
    if (from != server_) return true;
    std::optional<PacketKind> kind = packet_kind_of(datagram);
    if (kind == PacketKind::Connectionless && std::holds_alternative<NetConnecting>(state_)) {
        handle_handshake_datagram(datagram, now, events);
    } else if (kind == PacketKind::Data && std::holds_alternative<NetConnected>(state_)) {
        handle_data_packet(datagram, now, events);
    }
    // Once failed, nothing that is still waiting matters.
    return !std::holds_alternative<NetFailed>(state_);
}

void NetClient::handle_handshake_datagram(std::span<const uint8_t> datagram, Instant now,
                                          std::vector<NetEvent>& events) {
    ClientHandshake& handshake = std::get<NetConnecting>(state_).handshake;
    HandshakeOutcome outcome = handle_handshake_message(handshake, keys_, datagram);
    if (auto* connected = std::get_if<HandshakeConnected>(&outcome)) {
        const uint64_t client_number = connected->client_number;
        state_ = NetConnected{client_number, new_connection(ConnectionSide::Client, connected->connection_id, server_,
                                                            connected->keys, now)};
        events.emplace_back(NetEvent::Connected{client_number});
    } else if (auto* failed = std::get_if<HandshakeFailed>(&outcome)) {
        fail(std::move(failed->reason), events);
    }
}

void NetClient::handle_data_packet(std::span<const uint8_t> datagram, Instant now, std::vector<NetEvent>& events) {
    std::optional<AcceptedPacket> accepted = accept_packet(std::get<NetConnected>(state_).connection, datagram, now);
    if (!accepted) return;
    for (std::vector<uint8_t>& message : accepted->reliable) {
        events.emplace_back(NetEvent::Reliable{std::move(message)});
    }
    switch (accepted->ending()) {
        case PacketEnding::Disconnect: {
            std::string_view reason(reinterpret_cast<const char*>(accepted->unreliable.data()),
                                    accepted->unreliable.size());
            fail(server_ended_reason(utf8_lossy(reason)), events);
            break;
        }
        case PacketEnding::Voice:
            events.emplace_back(NetEvent::Voice{std::move(accepted->unreliable)});
            break;
        case PacketEnding::Unreliable:
            events.emplace_back(NetEvent::Unreliable{std::move(accepted->unreliable)});
            break;
        case PacketEnding::Nothing:
            break;
    }
}

void NetClient::run_request_step(Instant now, std::vector<NetEvent>& events) {
    ClientHandshake& handshake = std::get<NetConnecting>(state_).handshake;
    switch (handshake_request_step(handshake, now)) {
        case HandshakeRequest::Wait:
            break;
        case HandshakeRequest::SendGetchallenge:
            (void)socket_.send_to(server_, getchallenge_packet());
            break;
        case HandshakeRequest::SendConnect:
            (void)socket_.send_to(server_, connect_packet({handshake.held_challenge->number, version_, keys_.public_key,
                                                           ticket_, name_}));
            break;
        case HandshakeRequest::GiveUp:
            fail(std::string(no_response_reason), events);
            break;
    }
}

void NetClient::run_connection_timers(Instant now, std::vector<NetEvent>& events) {
    Connection& connection = std::get<NetConnected>(state_).connection;
    switch (connection_timer_action(connection, now)) {
        case TimerAction::Nothing:
            break;
        case TimerAction::TimedOut:
            fail(std::string(connection_timed_out_reason), events);
            break;
        case TimerAction::OutOfSequenceNumbers:
            end_connection(sequence_exhausted_reason, now);
            events.emplace_back(NetEvent::Disconnected{std::string(sequence_exhausted_reason)});
            break;
        case TimerAction::SendKeepalive:
            send_data_packet(PacketFlags::None, {}, now);
            break;
    }
}

void NetClient::send_data_packet(PacketFlags flags, std::span<const uint8_t> unreliable, Instant now) {
    Connection& connection = std::get<NetConnected>(state_).connection;
    // Without a sequence number left nothing can go out; the next poll's
    // timers end the connection.
    std::optional<std::vector<uint8_t>> datagram = seal_packet(connection, flags, unreliable, now);
    if (datagram) simulator_.send(socket_, *datagram, server_, now);
}

void NetClient::send_reliable(std::span<const uint8_t> message, Instant now) {
    auto* connected = std::get_if<NetConnected>(&state_);
    if (connected == nullptr) return;
    if (!queue_reliable(connected->connection, message)) return;
    send_data_packet(PacketFlags::None, {}, now);
}

void NetClient::send_unreliable(std::span<const uint8_t> data, Instant now) {
    if (is_connected()) send_data_packet(PacketFlags::None, data, now);
}

void NetClient::send_voice(std::span<const uint8_t> data, Instant now) {
    if (is_connected()) send_data_packet(PacketFlags::Voice, data, now);
}

void NetClient::end_connection(std::string_view reason, Instant now) {
    Connection& connection = std::get<NetConnected>(state_).connection;
    std::optional<std::vector<uint8_t>> datagram =
        seal_packet(connection, PacketFlags::Disconnect, bytes_of(reason), now);
    if (datagram) (void)socket_.send_to(server_, *datagram);
    state_ = NetFailed{};
}

void NetClient::disconnect(Instant now) {
    if (is_connected()) end_connection(left_reason, now);
    state_ = NetFailed{};
}

void NetClient::fail(std::string reason, std::vector<NetEvent>& events) {
    state_ = NetFailed{};
    events.emplace_back(NetEvent::Disconnected{std::move(reason)});
}

std::optional<uint64_t> NetClient::client_number() const {
    if (const auto* connected = std::get_if<NetConnected>(&state_)) return connected->client_number;
    return std::nullopt;
}

const Connection* NetClient::connection() const {
    if (const auto* connected = std::get_if<NetConnected>(&state_)) return &connected->connection;
    return nullptr;
}

Connection* NetClient::connection() {
    if (auto* connected = std::get_if<NetConnected>(&state_)) return &connected->connection;
    return nullptr;
}

}  // namespace varlo
