#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "net/connection.hpp"
#include "net/crypto.hpp"
#include "net/handshake.hpp"
#include "net/net_client.hpp"
#include "tests/net/loopback.hpp"
#include "tests/net/test_bytes.hpp"

namespace varlo::test {

struct Arrived {
    std::vector<uint8_t> bytes;
    SocketAddress from;

    std::string text() const { return {bytes.begin() + 1, bytes.end()}; }
};

// A small stand-in for a game server on 127.0.0.1: the test tells it what to
// answer, and once it has said "connected" it keeps the server's end of the
// connection to seal and open data packets.
class ScriptedServer {
public:
    UdpSocket socket = bound_loopback_socket();
    KeyPair keys = generate_keypair();
    std::optional<Connection> connection;

    SocketAddress address() const { return *socket.local_address(); }
    std::string address_text() const { return "127.0.0.1:" + std::to_string(address().port); }

    // The next datagram, waiting a bounded while for the system to deliver it.
    std::optional<Arrived> receive() {
        Received received = receive_waiting(socket, buffer_);
        if (!received) return std::nullopt;
        return Arrived{{buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(received->size)},
                       received->from};
    }

    // Whatever is waiting right now, without waiting for more.
    std::vector<Arrived> receive_waiting_now() {
        std::vector<Arrived> out;
        for (Received r = socket.receive_from(buffer_); r; r = socket.receive_from(buffer_)) {
            out.push_back({{buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(r->size)}, r->from});
        }
        return out;
    }

    void send(const SocketAddress& to, const std::vector<uint8_t>& datagram) {
        ASSERT_TRUE(socket.send_to(to, datagram).has_value());
    }

    // Opens the server's end of the connection the way a real server would
    // after accepting "connect" with the client's key.
    void open_connection(const SocketAddress& client, uint32_t challenge, const Key32& client_key, Instant now) {
        std::optional<SessionKeys> session = agree_session_keys(keys.secret, client_key, client_key, keys.public_key);
        ASSERT_TRUE(session.has_value());
        connection = new_connection(ConnectionSide::Server, challenge, client, *session, now);
    }

    // Seals one packet on the server's end and sends it to the client.
    void send_packet(Instant now, std::string_view unreliable = {}, PacketFlags flags = PacketFlags::None) {
        ASSERT_TRUE(connection.has_value());
        std::optional<std::vector<uint8_t>> datagram = seal_packet(
            *connection, flags, {reinterpret_cast<const uint8_t*>(unreliable.data()), unreliable.size()}, now);
        ASSERT_TRUE(datagram.has_value());
        send(connection->peer, *datagram);
    }

    // The next datagram, accepted on the server's end of the connection.
    std::optional<AcceptedPacket> receive_packet(Instant now) {
        std::optional<Arrived> arrived = receive();
        if (!arrived || !connection) return std::nullopt;
        return accept_packet(*connection, arrived->bytes, now);
    }

private:
    std::array<uint8_t, max_datagram_size> buffer_{};
};

// Polls the client at one instant until `done(events so far)` holds, allowing
// the system a bounded while to deliver what was just sent to it.
template <typename Done>
std::vector<NetEvent> poll_until(NetClient& client, Instant now, Done done) {
    std::vector<NetEvent> events;
    for (int attempt = 0; attempt < 2000; ++attempt) {
        for (NetEvent& event : client.poll(now)) events.push_back(std::move(event));
        if (done(events)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

inline auto has_events(std::size_t count) {
    return [count](const std::vector<NetEvent>& events) { return events.size() >= count; };
}

}  // namespace varlo::test

namespace varlo {

// Events print as their kind and text in failure messages.
inline void PrintTo(const NetEvent& event, std::ostream* out) {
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
