#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/version_tag.hpp"
#include "fuzz/fuzz_input.hpp"
#include "net/handshake.hpp"
#include "net/net_server.hpp"
#include "net/udp_socket.hpp"

namespace varlo::fuzz {

// A non-blocking socket on 127.0.0.1 with a port the system chooses.
inline UdpSocket loopback_socket() {
    Result<UdpSocket> socket = UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
    if (!socket || !socket->set_non_blocking()) broken("binding a loopback socket");
    return std::move(*socket);
}

inline SocketAddress address_of(const UdpSocket& socket) {
    Result<SocketAddress> address = socket.local_address();
    if (!address) broken("a socket without an address");
    return *address;
}

inline NetServer loopback_server(std::size_t slots) {
    UdpSocket socket = loopback_socket();
    const uint16_t port = address_of(socket).port;
    Result<NetServer> made = create_net_server(std::move(socket), slots, std::string(version_tag), port);
    if (!made) broken("creating the server");
    return std::move(*made);
}

// What is waiting on the socket right now; loopback delivers a datagram
// within the sending call, so nothing sent before is still on its way.
inline std::vector<std::vector<uint8_t>> waiting_datagrams(const UdpSocket& socket) {
    std::vector<std::vector<uint8_t>> out;
    std::array<uint8_t, max_datagram_size> buffer{};
    for (Received received = socket.receive_from(buffer); received; received = socket.receive_from(buffer)) {
        out.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received->size));
    }
    return out;
}

// The session of a client that went through the handshake by hand.
struct HandshakeDone {
    std::size_t slot = 0;
    uint32_t connection_id = 0;
    SessionKeys keys;
};

// getchallenge and connect from `peer`, the server polled after each.
inline std::optional<HandshakeDone> connect_by_hand(NetServer& net, const UdpSocket& peer, const KeyPair& keys,
                                                    Instant now) {
    const SocketAddress server = address_of(net.socket);
    auto answer = [&](std::string_view expected) -> std::vector<std::string> {
        (void)poll_server_socket(net, now);
        for (const std::vector<uint8_t>& datagram : waiting_datagrams(peer)) {
            std::vector<std::string> words = connectionless_words(datagram);
            if (packet_kind_of(datagram) == PacketKind::Connectionless && !words.empty() && words[0] == expected) {
                return words;
            }
        }
        return {};
    };
    (void)peer.send_to(server, getchallenge_packet());
    std::vector<std::string> challenge = answer("challenge");
    if (challenge.size() != 3) return std::nullopt;
    std::optional<uint32_t> number = read_u32_word(challenge[1]);
    std::optional<Key32> server_key = hex_decode_key(challenge[2]);
    if (!number || !server_key) return std::nullopt;
    (void)peer.send_to(server, connect_packet({*number, std::string(version_tag), keys.public_key, std::nullopt, "fuzz"}));
    std::vector<std::string> connected = answer("connected");
    if (connected.size() != 2) return std::nullopt;
    std::optional<uint64_t> slot = read_u64_word(connected[1]);
    std::optional<SessionKeys> session = derive_keys(keys, *server_key);
    if (!slot || !session) return std::nullopt;
    return HandshakeDone{static_cast<std::size_t>(*slot), *number, *session};
}

}  // namespace varlo::fuzz
