// The client's handshake over real UDP sockets on 127.0.0.1, with the test
// playing the server by writing its answers.

#include <array>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/client_handshake.hpp"
#include "net/handshake.hpp"
#include "tests/net/loopback.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bound_loopback_socket;
using test::receive_waiting;

// The reading and request steps of one client poll, as the client end runs
// them: only connectionless datagrams from exactly the server's address count.
struct LoopbackClient {
    UdpSocket socket = bound_loopback_socket();
    SocketAddress server;
    KeyPair keys = generate_keypair();
    std::string name = clean_player_name("big\tbob");
    std::optional<std::string> ticket = keep_ticket("not-a-ticket");
    ClientHandshake handshake;

    HandshakeOutcome poll(Instant now) {
        std::array<uint8_t, max_datagram_size> buffer;
        for (Received received = socket.receive_from(buffer); received; received = socket.receive_from(buffer)) {
            std::span<const uint8_t> datagram(buffer.data(), received->size);
            if (received->from != server) continue;
            if (packet_kind_of(datagram) != PacketKind::Connectionless) continue;
            HandshakeOutcome outcome = handle_handshake_message(handshake, keys, datagram);
            if (!std::holds_alternative<std::monostate>(outcome)) return outcome;
        }
        switch (handshake_request_step(handshake, now)) {
            case HandshakeRequest::SendGetchallenge:
                (void)socket.send_to(server, getchallenge_packet());
                break;
            case HandshakeRequest::SendConnect:
                (void)socket.send_to(server, connect_packet({handshake.held_challenge->number,
                                                             std::string(version_tag), keys.public_key, ticket,
                                                             name}));
                break;
            case HandshakeRequest::GiveUp:
                return HandshakeFailed{std::string(no_response_reason)};
            case HandshakeRequest::Wait:
                break;
        }
        return {};
    }
};

class LoopbackHandshake : public testing::Test {
protected:
    UdpSocket server_socket = bound_loopback_socket();
    LoopbackClient client;
    KeyPair server_keys = generate_keypair();
    Instant start = Instant{} + 1000s;
    std::array<uint8_t, max_datagram_size> buffer{};

    void SetUp() override { client.server = *server_socket.local_address(); }

    std::vector<uint8_t> server_receives() {
        Received received = receive_waiting(server_socket, buffer);
        if (!received) {
            ADD_FAILURE() << "nothing arrived: " << received.error().text;
            return {};
        }
        EXPECT_EQ(received->from, *client.socket.local_address());
        return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received->size)};
    }

    void server_sends(const std::vector<uint8_t>& datagram) {
        ASSERT_TRUE(server_socket.send_to(*client.socket.local_address(), datagram).has_value());
    }

    // Polls until the handshake ends or `done` holds, allowing the system a
    // moment to deliver what was just sent; loopback is normally immediate.
    template <typename Done>
    HandshakeOutcome poll_until(Instant now, Done done) {
        HandshakeOutcome outcome;
        for (int attempt = 0; attempt < 2000; ++attempt) {
            outcome = client.poll(now);
            if (!std::holds_alternative<std::monostate>(outcome) || done()) break;
            std::this_thread::sleep_for(1ms);
        }
        return outcome;
    }
};

TEST_F(LoopbackHandshake, GetchallengeChallengeConnectConnected) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(client.poll(start)));
    EXPECT_EQ(server_receives(), getchallenge_packet());

    server_sends(challenge_packet(42, server_keys.public_key));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        poll_until(start + 10ms, [&] { return client.handshake.held_challenge.has_value(); })));
    std::string expected_connect =
        "connect 42 0.0.4-p17 " + hex_encode(client.keys.public_key) + " - bigbob";
    EXPECT_EQ(server_receives(), connectionless_packet(expected_connect));

    server_sends(connected_packet(5));
    HandshakeOutcome outcome = poll_until(start + 20ms, [] { return false; });
    auto* connected = std::get_if<HandshakeConnected>(&outcome);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->client_number, 5u);
    EXPECT_EQ(connected->connection_id, 42u);

    // What the server seals with its key for this direction, the client opens.
    std::optional<SessionKeys> server_side = agree_session_keys(server_keys.secret, client.keys.public_key,
                                                                client.keys.public_key, server_keys.public_key);
    ASSERT_TRUE(server_side.has_value());
    std::vector<uint8_t> datagram(16, 0);
    datagram[0] = 1;
    datagram[6] = 1;
    std::vector<uint8_t> sealed =
        seal_payload(server_side->s2c, 1, ClearHeader(datagram.data(), 16), std::vector<uint8_t>{'h', 'i'});
    datagram.insert(datagram.end(), sealed.begin(), sealed.end());
    EXPECT_EQ(open_datagram(connected->keys.s2c, 1, datagram), (std::vector<uint8_t>{'h', 'i'}));
    EXPECT_FALSE(open_datagram(connected->keys.c2s, 1, datagram).has_value());
}

TEST_F(LoopbackHandshake, OnlyTheServersAddressIsHeard) {
    ASSERT_TRUE(std::holds_alternative<std::monostate>(client.poll(start)));
    server_receives();
    UdpSocket stranger = bound_loopback_socket();
    ASSERT_TRUE(stranger.send_to(*client.socket.local_address(), reject_packet(RejectReason::ServerFull, "")));
    ASSERT_TRUE(stranger.send_to(*client.socket.local_address(), challenge_packet(9, server_keys.public_key)));
    server_sends(challenge_packet(42, server_keys.public_key));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        poll_until(start + 10ms, [&] { return client.handshake.held_challenge.has_value(); })));
    ASSERT_TRUE(client.handshake.held_challenge.has_value());
    EXPECT_EQ(client.handshake.held_challenge->number, 42u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(client.poll(start + 20ms)));

    server_sends(reject_packet(RejectReason::ServerFull, ""));
    HandshakeOutcome outcome = poll_until(start + 30ms, [] { return false; });
    ASSERT_TRUE(std::holds_alternative<HandshakeFailed>(outcome));
    EXPECT_EQ(std::get<HandshakeFailed>(outcome).reason, "server refused: server is full");
}

TEST_F(LoopbackHandshake, AServerThatNeverAnswersGetsTenGetchallenges) {
    HandshakeOutcome outcome;
    Instant now = start;
    for (; now < start + 10s && std::holds_alternative<std::monostate>(outcome); now += 250ms) {
        outcome = client.poll(now);
    }
    ASSERT_TRUE(std::holds_alternative<HandshakeFailed>(outcome));
    EXPECT_EQ(std::get<HandshakeFailed>(outcome).reason, "no response from the server");
    int received = 0;
    for (Received r = server_socket.receive_from(buffer); r; r = server_socket.receive_from(buffer)) {
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r->size)),
                  getchallenge_packet());
        ++received;
    }
    EXPECT_EQ(received, 10);
}

}  // namespace
}  // namespace varlo
