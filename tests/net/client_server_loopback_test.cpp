// A real NetClient and a real NetServer over UDP on 127.0.0.1.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/net_client.hpp"
#include "net/net_server.hpp"
#include "net/server_sending.hpp"
#include "tests/net/loopback.hpp"
#include "tests/net/raw_client.hpp"
#include "tests/net/scripted_server.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bytes_of;

// Starts a server on a loopback socket. A NetServer is needed as the return value, so when
// creation fails there is nothing to hand back: the error is recorded and the process aborts.
NetServer server_on_loopback(std::size_t slots, std::string version = std::string(version_tag)) {
    UdpSocket socket = test::bound_loopback_socket();
    // Read before the call below, because the socket is moved into it and could no longer be asked
    // for its port.
    const uint16_t port = socket.local_address()->port;
    Result<NetServer> made = create_net_server(std::move(socket), slots, std::move(version), port);
    if (!made) {
        ADD_FAILURE() << made.error();
        std::abort();
    }
    return std::move(*made);
}

// Fixture holding both ends of one connection. Members are built in the order declared, and
// open_client needs the server's port and the client's keys, so client has to stay below both.
class ClientAndServer : public testing::Test {
protected:
    // The clock for both ends. It moves only when a test moves it, so timeouts and keepalives do
    // not depend on how fast the machine runs.
    Instant now = Instant{} + 1000s;
    NetServer server = server_on_loopback(4);
    KeyPair client_keys = generate_keypair();
    NetClient client = open_client("big bob", "00AAff", std::string(version_tag));
    std::vector<ServerEvent> server_events;
    std::vector<NetEvent> client_events;

    // Aims the client at the port of the present server; after replacing the server, a test has to
    // open a new client as well.
    NetClient open_client(std::string_view name, std::optional<std::string_view> ticket, const std::string& version) {
        Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(server.socket.local_address()->port),
                                                   name, version, client_keys, ticket);
        if (!opened) {
            ADD_FAILURE() << opened.error();
            std::abort();
        }
        return std::move(*opened);
    }

    // Both ends poll at the current instant, again and again, until `done`
    // holds; the system gets a bounded while to deliver in between.
    template <typename Done>
    void exchange_until(Done done) {
        // Sleeps a real millisecond between rounds, for up to 2000 rounds, while `now` stands
        // still; waiting for the system to deliver therefore cannot bring on a timeout.
        for (int round = 0; round < 2000 && !done(); ++round) {
            for (NetEvent& event : client.poll(now)) client_events.push_back(std::move(event));
            for (ServerEvent& event : poll_server_socket(server, now)) server_events.push_back(std::move(event));
            if (!done()) std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(done());
    }

    // Completes the handshake, checks that each end reported exactly one Connected for slot 0, and
    // clears both lists so that a test sees only the events it causes.
    void connect() {
        exchange_until([&] { return !client_events.empty() && !server_events.empty(); });
        ASSERT_EQ(client_events, std::vector<NetEvent>{NetEvent::Connected{0}});
        ASSERT_EQ(server_events,
                  (std::vector<ServerEvent>{ServerEvent::Connected{0, "big bob", "00AAff", client_keys.public_key}}));
        client_events.clear();
        server_events.clear();
    }
};

TEST_F(ClientAndServer, ConnectAndExchangeBothWays) {
    connect();
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.client_number(), 0u);
    EXPECT_EQ(client.connection()->connection_id, server.connections[0]->connection_id);

    client.send_reliable(bytes_of("say hello"), now);
    client.send_unreliable(bytes_of("input 1"), now);
    client.send_voice(bytes_of("voice frame"), now);
    send_reliable(server, 0, bytes_of("print welcome"), now);
    send_unreliable(server, 0, PacketFlags::None, bytes_of("snapshot 1"), now);
    // The flag decides how the client reports the payload: as Voice here, as Unreliable for the
    // line above.
    send_unreliable(server, 0, PacketFlags::Voice, bytes_of("relayed"), now);
    // Waits for at least three events on each end; the exact comparisons below then fail if a
    // message arrived twice or out of order.
    exchange_until([&] { return server_events.size() >= 3 && client_events.size() >= 3; });
    EXPECT_EQ(server_events, (std::vector<ServerEvent>{ServerEvent::Reliable{0, bytes_of("say hello")},
                                                       ServerEvent::Unreliable{0, bytes_of("input 1")},
                                                       ServerEvent::Voice{0, bytes_of("voice frame")}}));
    EXPECT_EQ(client_events, (std::vector<NetEvent>{NetEvent::Reliable{bytes_of("print welcome")},
                                                    NetEvent::Unreliable{bytes_of("snapshot 1")},
                                                    NetEvent::Voice{bytes_of("relayed")}}));
}

// Queues 150 messages at one instant, more than go out at once. The rest wait in pending and move
// up as earlier ones are acknowledged.
TEST_F(ClientAndServer, ManyReliableMessagesArriveInOrderExactlyOnceAsTheWindowMoves) {
    connect();
    std::vector<NetEvent> expected;
    for (int i = 0; i < 150; ++i) {
        const std::string text = "print message number " + std::to_string(i);
        send_reliable(server, 0, bytes_of(text), now);
        expected.emplace_back(NetEvent::Reliable{bytes_of(text)});
    }
    // No event here means that the queue took all 150 without ending the client.
    ASSERT_TRUE(take_send_events(server).empty());
    // Acknowledgements ride on the keepalives, so time has to pass.
    for (int step = 0; step < 100 && client_events.size() < expected.size(); ++step) {
        now += 101ms;
        // Goes on only when each end has heard the other at this very instant, so every step
        // carries a full exchange, acknowledgements included, before time moves again.
        exchange_until(
            [&] { return server.connections[0]->last_heard == now && client.connection()->last_heard == now; });
    }
    EXPECT_EQ(client_events, expected);
    EXPECT_TRUE(server_events.empty());
    // Both lists empty means that the last message was acknowledged too, not just delivered.
    EXPECT_TRUE(server.connections[0]->in_flight.empty());
    EXPECT_TRUE(server.connections[0]->pending.empty());
}

TEST_F(ClientAndServer, TheClientLeavingIsSeenAsLeft) {
    connect();
    // The end that disconnects gets no event of its own; only the server reports it, and the slot
    // is free again.
    client.disconnect(now);
    exchange_until([&] { return !server_events.empty(); });
    EXPECT_EQ(server_events, (std::vector<ServerEvent>{ServerEvent::Disconnected{0, "left"}}));
    EXPECT_TRUE(client_events.empty());
    EXPECT_FALSE(server.is_occupied(0));
}

TEST_F(ClientAndServer, TheServerEndingTheClientIsSeenWithItsReason) {
    connect();
    send_reliable(server, 0, bytes_of("print you are out"), now);
    // The reliable message sent just before is still unacknowledged. It must reach the client
    // ahead of the ending, and the server reports no event for a disconnect it started itself.
    disconnect_client(server, 0, "kicked", now);
    exchange_until([&] { return client_events.size() >= 2; });
    EXPECT_EQ(client_events, (std::vector<NetEvent>{NetEvent::Reliable{bytes_of("print you are out")},
                                                    NetEvent::Disconnected{"server ended the connection: kicked"}}));
    EXPECT_TRUE(server_events.empty());
    EXPECT_FALSE(client.is_connected());
}

TEST_F(ClientAndServer, AReasonTooLongForOneDatagramArrivesCutAtACharacterBoundary) {
    connect();
    std::string reason;
    // At 600 * 4 = 2400 bytes the reason alone is larger than the 2048-byte datagram, so it has to
    // be cut.
    for (int i = 0; i < 600; ++i) reason += "\xf0\x9f\x98\x80";  // 2400 bytes of four-byte characters
    send_reliable(server, 0, bytes_of("print you are out"), now);
    disconnect_client(server, 0, reason, now);
    exchange_until([&] { return client_events.size() >= 2; });
    // Fatal, because the next line reads the second event.
    ASSERT_EQ(client_events.size(), 2u);
    const auto* ended = std::get_if<NetEvent::Disconnected>(&client_events[1].value);
    ASSERT_NE(ended, nullptr);
    // 2048 bytes less the empty packet (37) and the message in flight (6 + 17)
    // leave 1988: 497 whole characters.
    EXPECT_EQ(ended->reason, "server ended the connection: " + reason.substr(0, 1988));
}

TEST_F(ClientAndServer, AnOverfullQueueEndsTheClientOnBothEnds) {
    connect();
    // This single message is enough to overfill the queue.
    send_reliable(server, 0, std::vector<uint8_t>(995, 'x'), now);
    // The ending arises while sending, not while polling the socket, so it is collected through
    // take_send_events.
    EXPECT_EQ(take_send_events(server),
              (std::vector<ServerEvent>{ServerEvent::Disconnected{0, "too many unconfirmed messages"}}));
    exchange_until([&] { return !client_events.empty(); });
    EXPECT_EQ(client_events, std::vector<NetEvent>{
                                 NetEvent::Disconnected{"server ended the connection: too many unconfirmed messages"}});
}

TEST_F(ClientAndServer, SilenceTimesOutOnBothEnds) {
    connect();
    // Nothing is exchanged after connect(), so each end runs into its limit by its own reckoning,
    // and each words the reason in its own way.
    now += 10s + 1ms;
    EXPECT_EQ(client.poll(now), std::vector<NetEvent>{NetEvent::Disconnected{"connection timed out"}});
    EXPECT_EQ(poll_server_socket(server, now), (std::vector<ServerEvent>{ServerEvent::Disconnected{0, "timed out"}}));
}

TEST_F(ClientAndServer, AFullServerRefusesWithItsText) {
    // With no slots the server is full for the very first client. The fixture's client still
    // points at the old server's port, so it is replaced after the server.
    server = server_on_loopback(0);
    client = open_client("bob", std::nullopt, std::string(version_tag));
    exchange_until([&] { return !client_events.empty(); });
    EXPECT_EQ(client_events, std::vector<NetEvent>{NetEvent::Disconnected{"server refused: server is full"}});
    EXPECT_TRUE(server_events.empty());
}

TEST_F(ClientAndServer, AnotherVersionIsRefusedWithTheServersTag) {
    client = open_client("bob", std::nullopt, "0.0.4-p16");
    exchange_until([&] { return !client_events.empty(); });
    // The expected text spells out the server's tag and so has to change together with
    // version_tag.
    EXPECT_EQ(client_events,
              std::vector<NetEvent>{NetEvent::Disconnected{"server refused: server runs version 0.0.4-p17"}});
}

TEST_F(ClientAndServer, TestingLagOnBothEndsDelaysButLosesNothing) {
    connect();
    // Set only after connect(), so the handshake itself runs without delay.
    server.simulator.latency = 30ms;
    client.simulator().latency = 30ms;
    client.send_reliable(bytes_of("say lagged"), now);
    send_unreliable(server, 0, PacketFlags::None, bytes_of("lagged snapshot"), now);
    // Polling again at the same instant must not release anything, however often it is done.
    for (int i = 0; i < 3; ++i) {
        (void)client.poll(now);
        (void)poll_server_socket(server, now);
    }
    EXPECT_TRUE(client_events.empty());
    // One step of 30 ms is enough although both ends have the latency set: a datagram is held back
    // once on its way, not once at each end.
    now += 30ms;
    exchange_until([&] { return !client_events.empty() && !server_events.empty(); });
    EXPECT_EQ(client_events, std::vector<NetEvent>{NetEvent::Unreliable{bytes_of("lagged snapshot")}});
    EXPECT_EQ(server_events, (std::vector<ServerEvent>{ServerEvent::Reliable{0, bytes_of("say lagged")}}));
}

}  // namespace
}  // namespace varlo
