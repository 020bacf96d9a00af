#include "tests/net/raw_client.hpp"

namespace varlo::test {

void RawPeer::send(const SocketAddress& to, std::span<const uint8_t> datagram) {
    ASSERT_TRUE(socket.send_to(to, datagram).has_value());
}

void RawPeer::send_text(const SocketAddress& to, std::string_view text) { send(to, connectionless_packet(text)); }

std::optional<std::vector<uint8_t>> RawPeer::receive() {
    Received received = receive_waiting(socket, buffer_);
    if (!received) return std::nullopt;
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(received->size));
}

std::optional<std::vector<uint8_t>> RawPeer::receive_connectionless() {
    for (std::optional<std::vector<uint8_t>> datagram = receive(); datagram; datagram = receive()) {
        if (packet_kind_of(*datagram) == PacketKind::Connectionless) return datagram;
    }
    return std::nullopt;
}

std::vector<std::vector<uint8_t>> RawPeer::receive_waiting_now() {
    std::vector<std::vector<uint8_t>> out;
    for (Received r = socket.receive_from(buffer_); r; r = socket.receive_from(buffer_)) {
        out.emplace_back(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(r->size));
    }
    return out;
}

std::vector<uint8_t> RawPeer::seal(Instant now, std::string_view unreliable, PacketFlags flags) {
    std::optional<std::vector<uint8_t>> datagram = seal_packet(
        *connection, flags, {reinterpret_cast<const uint8_t*>(unreliable.data()), unreliable.size()}, now);
    EXPECT_TRUE(datagram.has_value());
    return datagram.value_or(std::vector<uint8_t>{});
}

std::optional<AcceptedPacket> RawPeer::receive_packet(Instant now) {
    std::optional<std::vector<uint8_t>> datagram = receive();
    if (!datagram || !connection) return std::nullopt;
    return accept_packet(*connection, *datagram, now);
}

std::string text_of(const std::vector<uint8_t>& datagram) { return {datagram.begin() + 1, datagram.end()}; }

NetServer ServerOnLoopback::make_server(std::size_t slots) {
    UdpSocket socket = bound_loopback_socket();
    const uint16_t port = socket.local_address()->port;
    Result<NetServer> made = create_net_server(std::move(socket), slots, std::string(version_tag), port);
    if (!made) {
        ADD_FAILURE() << made.error();
        std::abort();
    }
    return std::move(*made);
}

std::vector<ServerEvent> ServerOnLoopback::poll(Instant now) {
    probe.send(server_address(), getinfo_packet(++probe_number));
    std::vector<ServerEvent> events;
    for (int attempt = 0; attempt < 2000; ++attempt) {
        for (ServerEvent& event : poll_server_socket(net, now)) events.push_back(std::move(event));
        for (const std::vector<uint8_t>& answer : probe.receive_waiting_now()) {
            std::optional<InfoReply> reply = read_info_reply(answer);
            if (reply && reply->query_number == probe_number) return events;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the server never answered the probe";
    return events;
}

std::optional<std::pair<uint32_t, Key32>> ServerOnLoopback::get_challenge(RawPeer& peer, Instant now) {
    peer.send(server_address(), getchallenge_packet());
    (void)poll(now);
    std::optional<std::vector<uint8_t>> answer = peer.receive_connectionless();
    if (!answer) return std::nullopt;
    std::vector<std::string> words = connectionless_words(*answer);
    if (words.size() != 3 || words[0] != "challenge") return std::nullopt;
    return std::pair{*read_u32_word(words[1]), *hex_decode_key(words[2])};
}

std::optional<std::size_t> ServerOnLoopback::connect(RawPeer& peer, Instant now, std::string_view name) {
    std::optional<std::pair<uint32_t, Key32>> challenge = get_challenge(peer, now);
    if (!challenge) return std::nullopt;
    peer.send(server_address(), connect_packet({challenge->first, std::string(version_tag), peer.keys.public_key,
                                                std::nullopt, std::string(name)}));
    (void)poll(now);
    std::optional<std::vector<uint8_t>> answer = peer.receive_connectionless();
    if (!answer) return std::nullopt;
    std::vector<std::string> words = connectionless_words(*answer);
    if (words.size() != 2 || words[0] != "connected") return std::nullopt;
    std::optional<SessionKeys> keys = derive_keys(peer.keys, challenge->second);
    peer.connection = new_connection(ConnectionSide::Client, challenge->first, server_address(), *keys, now);
    return *read_u64_word(words[1]);
}

}  // namespace varlo::test

namespace varlo {

void PrintTo(const ServerEvent& event, std::ostream* out) {
    std::visit(
        [out](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            *out << "slot " << kind.slot << ": ";
            if constexpr (std::is_same_v<Kind, ServerEvent::Connected>) {
                *out << "Connected(\"" << kind.name << "\", ticket " << kind.ticket.value_or("none") << ")";
            } else if constexpr (std::is_same_v<Kind, ServerEvent::Disconnected>) {
                *out << "Disconnected(\"" << kind.reason << "\")";
            } else {
                *out << (std::is_same_v<Kind, ServerEvent::Reliable>     ? "Reliable(\""
                         : std::is_same_v<Kind, ServerEvent::Unreliable> ? "Unreliable(\""
                                                                         : "Voice(\"")
                     << std::string(kind.data.begin(), kind.data.end()) << "\")";
            }
        },
        event.value);
}

}  // namespace varlo
