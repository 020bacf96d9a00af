#include "tests/net/scripted_server.hpp"

namespace varlo::test {

std::optional<Arrived> ScriptedServer::receive() {
    Received received = receive_waiting(socket, buffer_);
    if (!received) return std::nullopt;
    return Arrived{{buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(received->size)},
                   received->from};
}

std::vector<Arrived> ScriptedServer::receive_waiting_now() {
    std::vector<Arrived> out;
    for (Received r = socket.receive_from(buffer_); r; r = socket.receive_from(buffer_)) {
        out.push_back({{buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(r->size)}, r->from});
    }
    return out;
}

void ScriptedServer::send(const SocketAddress& to, const std::vector<uint8_t>& datagram) {
    ASSERT_TRUE(socket.send_to(to, datagram).has_value());
}

void ScriptedServer::open_connection(const SocketAddress& client, uint32_t challenge, const Key32& client_key,
                                     Instant now) {
    std::optional<SessionKeys> session = agree_session_keys(keys.secret, client_key, client_key, keys.public_key);
    ASSERT_TRUE(session.has_value());
    connection = new_connection(ConnectionSide::Server, challenge, client, *session, now);
}

void ScriptedServer::send_packet(Instant now, std::string_view unreliable, PacketFlags flags) {
    ASSERT_TRUE(connection.has_value());
    std::optional<std::vector<uint8_t>> datagram = seal_packet(
        *connection, flags, {reinterpret_cast<const uint8_t*>(unreliable.data()), unreliable.size()}, now);
    ASSERT_TRUE(datagram.has_value());
    send(connection->peer, *datagram);
}

std::optional<AcceptedPacket> ScriptedServer::receive_packet(Instant now) {
    std::optional<Arrived> arrived = receive();
    if (!arrived || !connection) return std::nullopt;
    return accept_packet(*connection, arrived->bytes, now);
}

std::function<bool(const std::vector<NetEvent>&)> has_events(std::size_t count) {
    return [count](const std::vector<NetEvent>& events) { return events.size() >= count; };
}

}  // namespace varlo::test

namespace varlo {

void PrintTo(const NetEvent& event, std::ostream* out) {
    std::visit(
        [out](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, NetEvent::Connected>) {
                *out << "Connected(" << kind.client_number << ")";
            } else if constexpr (std::is_same_v<Kind, NetEvent::Disconnected>) {
                *out << "Disconnected(\"" << kind.reason << "\")";
            } else {
                *out << (std::is_same_v<Kind, NetEvent::Reliable>     ? "Reliable(\""
                         : std::is_same_v<Kind, NetEvent::Unreliable> ? "Unreliable(\""
                                                                      : "Voice(\"")
                     << std::string(kind.data.begin(), kind.data.end()) << "\")";
            }
        },
        event.value);
}

}  // namespace varlo
