#pragma once

// A raw peer on loopback that sends a server whatever a test wants, and a
// test fixture with a server on loopback that the peers talk to.

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/connection.hpp"
#include "net/crypto.hpp"
#include "net/handshake.hpp"
#include "net/net_server.hpp"
#include "net/server_query.hpp"
#include "tests/net/loopback.hpp"
#include "tests/net/test_bytes.hpp"

namespace varlo::test {

using namespace std::chrono_literals;

// A socket on 127.0.0.1 that says to a server whatever the test wants, as a
// client or as an attacker would, and keeps a client's end of a connection
// once the server has said "connected".
class RawPeer {
public:
    UdpSocket socket = bound_loopback_socket();
    KeyPair keys = generate_keypair();
    std::optional<Connection> connection;

    SocketAddress address() const { return *socket.local_address(); }

    void send(const SocketAddress& to, std::span<const uint8_t> datagram);
    void send_text(const SocketAddress& to, std::string_view text);

    // The next datagram, waiting a bounded while for the system to deliver it.
    std::optional<std::vector<uint8_t>> receive();

    // The next connectionless datagram, passing over data packets (such as
    // keepalives) that came before it.
    std::optional<std::vector<uint8_t>> receive_connectionless();

    // Whatever is waiting right now.
    std::vector<std::vector<uint8_t>> receive_waiting_now();

    // Seals a packet on the client's end without sending it.
    std::vector<uint8_t> seal(Instant now, std::string_view unreliable = {}, PacketFlags flags = PacketFlags::None);

    // The next datagram accepted on the client's end of the connection.
    std::optional<AcceptedPacket> receive_packet(Instant now);

private:
    std::array<uint8_t, max_datagram_size> buffer_{};
};

// The text of a connectionless datagram, after its first byte.
std::string text_of(const std::vector<uint8_t>& datagram);

// A server on 127.0.0.1 with a port the system chose, and the test's view of
// it: its address, and polls that wait for what a peer just sent.
class ServerOnLoopback : public ::testing::Test {
protected:
    Instant start = Instant{} + 1000s;
    NetServer net = make_server(2);
    RawPeer probe;  // asks the server for info to learn that it has read all before
    uint32_t probe_number = 0;

    static NetServer make_server(std::size_t slots);

    SocketAddress server_address() const { return *net.socket.local_address(); }

    // Polls at `now` until the server has read everything sent to it before
    // this call: a query from the probe goes in behind it, and once its
    // answer is back everything ahead of it has been read.
    std::vector<ServerEvent> poll(Instant now);

    // getchallenge and connect from `peer`; returns the challenge's number
    // and the server's key, or nothing when no challenge came back.
    std::optional<std::pair<uint32_t, Key32>> get_challenge(RawPeer& peer, Instant now);

    // The whole handshake for `peer`; returns the slot it was given.
    std::optional<std::size_t> connect(RawPeer& peer, Instant now, std::string_view name = "bob");
};

}  // namespace varlo::test

namespace varlo {

void PrintTo(const ServerEvent& event, std::ostream* out);

}  // namespace varlo
