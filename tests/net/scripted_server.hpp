#pragma once

// A scripted stand-in for a game server on loopback, for the client tests,
// and a bounded poll of a client.

#include <array>
#include <chrono>
#include <functional>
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
    std::optional<Arrived> receive();

    // Whatever is waiting right now, without waiting for more.
    std::vector<Arrived> receive_waiting_now();

    void send(const SocketAddress& to, const std::vector<uint8_t>& datagram);

    // Opens the server's end of the connection the way a real server would
    // after accepting "connect" with the client's key.
    void open_connection(const SocketAddress& client, uint32_t challenge, const Key32& client_key, Instant now);

    // Seals one packet on the server's end and sends it to the client.
    void send_packet(Instant now, std::string_view unreliable = {}, PacketFlags flags = PacketFlags::None);

    // The next datagram, accepted on the server's end of the connection.
    std::optional<AcceptedPacket> receive_packet(Instant now);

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

// A condition for poll_until: at least `count` events.
std::function<bool(const std::vector<NetEvent>&)> has_events(std::size_t count);

}  // namespace varlo::test

namespace varlo {

// Events print as their kind and text in failure messages.
void PrintTo(const NetEvent& event, std::ostream* out);

}  // namespace varlo
