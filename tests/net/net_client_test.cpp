// The client end against a scripted server on 127.0.0.1: the test plays the
// server, and time moves only when the test says so.

#include "net/net_client.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/handshake.hpp"
#include "tests/net/scripted_server.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::Arrived;
using test::bytes_of;
using test::has_events;
using test::poll_until;

// Drives a real client over loopback sockets while the test answers as the server and passes in
// each time value. The usual path is a getchallenge, a challenge, a connect and a connected reply,
// after which both ends hold a connection and exchange data packets. The fixture's helpers walk
// that path, and a test can stop partway to try refusals, silence or stray packets. The challenge
// number also serves as the connection's id, so both ends must use the same one. Results are read
// from the events that poll returns, from the client's state and from what reaches the server's
// socket.
constexpr uint32_t challenge_number = 42;
constexpr uint64_t slot_number = 3;

// These four build the expected events, so that a whole list from poll can be compared at once,
// order included.
NetEvent reliable(std::string_view text) { return NetEvent::Reliable{bytes_of(text)}; }
NetEvent unreliable(std::string_view text) { return NetEvent::Unreliable{bytes_of(text)}; }
NetEvent voice(std::string_view text) { return NetEvent::Voice{bytes_of(text)}; }
NetEvent disconnected(std::string_view reason) { return NetEvent::Disconnected{std::string(reason)}; }

class NetClientTest : public testing::Test {
protected:
    // Members are initialised in this order, and open_client reads both server and client_keys, so
    // client has to stay below them.
    test::ScriptedServer server;
    KeyPair client_keys = generate_keypair();
    // Well above zero, so a test can also hand the client a time before start.
    Instant start = Instant{} + 1000s;
    // The tab in the name and the mixed case in the ticket are deliberate: the connect packet is
    // later checked for a name without the tab and a ticket with its case unchanged.
    NetClient client = open_client("big\tbob", "00ff00FF");

    NetClient open_client(std::string_view name, std::optional<std::string_view> ticket) {
        Result<NetClient> opened = NetClient::open(server.address_text(), name, version_tag, client_keys, ticket);
        if (!opened) {
            ADD_FAILURE() << opened.error();
            // This runs while the fixture is being built and has to return a client, so a failed
            // open has nothing to return. ASSERT macros cannot be used either, since they need a
            // function returning void.
            std::abort();
        }
        return std::move(*opened);
    }

    // The client's socket listens on every local address; the server hears it
    // from 127.0.0.1.
    SocketAddress client_address() const {
        // The port is asked of the current client on each call, so the address stays right after a
        // test replaces the client with a new one.
        return SocketAddress::ipv4({127, 0, 0, 1}, client.socket().local_address()->port);
    }

    // The first poll's getchallenge answered with a challenge; returns the
    // "connect" that the same poll round then sends.
    Arrived reach_connect() {
        // The order matters: the client takes a challenge only after it has polled once and asked
        // for one. Both polls are expected to return no events, since the handshake's middle steps
        // are not reported to the caller.
        EXPECT_TRUE(client.poll(start).empty());
        std::optional<Arrived> getchallenge = server.receive();
        EXPECT_TRUE(getchallenge && getchallenge->bytes == getchallenge_packet());
        server.send(client_address(), challenge_packet(challenge_number, server.keys.public_key));
        // Waits on the held challenge because no event marks its arrival. std::get throws if the
        // client has left the connecting state, so an early failure cannot pass unnoticed.
        EXPECT_TRUE(poll_until(client, start, [&](const auto&) {
                        return std::get<NetConnecting>(client.state()).handshake.held_challenge.has_value();
                    }).empty());
        std::optional<Arrived> connect = server.receive();
        // If nothing came, an empty packet is returned, and the caller's check on its text fails
        // instead of an empty optional being read.
        return connect.value_or(Arrived{});
    }

    // The whole handshake; the connection opens at `start`.
    void connect() {
        reach_connect();
        // The server's end is opened with the number the client was challenged with and the
        // client's public key, before the client hears that it is connected. From here on
        // server.connection can seal and accept packets.
        server.open_connection(client_address(), challenge_number, client_keys.public_key, start);
        server.send(client_address(), connected_packet(slot_number));
        ASSERT_EQ(poll_until(client, start, has_events(1)), std::vector<NetEvent>{NetEvent::Connected{slot_number}});
    }
};

TEST_F(NetClientTest, OpeningSendsNothingAndTheFirstPollSendsAGetchallenge) {
    EXPECT_TRUE(server.receive_waiting_now().empty());
    EXPECT_TRUE(client.poll(start).empty());
    std::optional<Arrived> first = server.receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->bytes.size(), 100u);
    EXPECT_EQ(first->bytes, getchallenge_packet());
    EXPECT_EQ(first->from, client_address());
}

TEST_F(NetClientTest, TenTriesHalfASecondApartThenNoResponse) {
    std::vector<std::chrono::milliseconds> sent_at;
    std::vector<NetEvent> events;
    std::chrono::milliseconds ended_at{0};
    // Polls come every 250 ms, twice as often as requests are due, so every second one must send
    // nothing. The loop stops at the first event, expected at 5000 ms; the 6 s bound only ends a
    // run in which the client never gives up.
    for (auto offset = 0ms; offset <= 6s && events.empty(); offset += 250ms) {
        events = client.poll(start + offset);
        ended_at = offset;
        // Loopback delivers a datagram before its send returns.
        for (const Arrived& arrived : server.receive_waiting_now()) {
            EXPECT_EQ(arrived.bytes, getchallenge_packet());
            sent_at.push_back(offset);
        }
    }
    EXPECT_EQ(sent_at, (std::vector<std::chrono::milliseconds>{0ms, 500ms, 1000ms, 1500ms, 2000ms, 2500ms, 3000ms,
                                                               3500ms, 4000ms, 4500ms}));
    EXPECT_EQ(ended_at, 5000ms);
    EXPECT_EQ(events, std::vector<NetEvent>{disconnected("no response from the server")});
    EXPECT_TRUE(std::holds_alternative<NetFailed>(client.state()));
    // Long after the failure, the client neither repeats the event nor starts asking again.
    EXPECT_TRUE(client.poll(start + 20s).empty());
    EXPECT_TRUE(server.receive_waiting_now().empty());
}

TEST_F(NetClientTest, RequestsWaitHalfASecondAndGiveUpAtTheFirstPollAfterTheTenth) {
    ASSERT_TRUE(client.poll(start).empty());
    ASSERT_TRUE(server.receive().has_value());
    // One millisecond short of the half second, so no second request may leave.
    EXPECT_TRUE(client.poll(start + 499ms).empty());
    EXPECT_TRUE(client.poll(start - 1s).empty());  // a clock that reads earlier sends nothing either
    // Request n is due at (n - 1) * 500 ms: the second at 500 ms and the tenth at 4500 ms.
    for (int request = 2; request <= 10; ++request) {
        EXPECT_TRUE(client.poll(start + (request - 1) * 500ms).empty());
        ASSERT_TRUE(server.receive().has_value()) << "request " << request;
    }
    // The tenth request also gets its full half second, so the client is still waiting at 4999 ms
    // and gives up at 5000 ms.
    EXPECT_TRUE(client.poll(start + 4999ms).empty());
    EXPECT_EQ(client.poll(start + 5000ms), std::vector<NetEvent>{disconnected("no response from the server")});
    EXPECT_TRUE(server.receive_waiting_now().empty());
}

struct RejectCase {
    const char* name;
    std::string reject;  // the text after byte 0
    std::string reason;  // what reaches the caller
};

void PrintTo(const RejectCase& c, std::ostream* out) { *out << c.name; }

// NetClientTest is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class NetClientRejects : public NetClientTest, public testing::WithParamInterface<RejectCase> {};

TEST_P(NetClientRejects, BeforeTheChallenge) {
    ASSERT_TRUE(client.poll(start).empty());
    ASSERT_TRUE(server.receive().has_value());
    server.send(client_address(), connectionless_packet(GetParam().reject));
    EXPECT_EQ(poll_until(client, start, has_events(1)), std::vector<NetEvent>{disconnected(GetParam().reason)});
    EXPECT_FALSE(client.is_connected());
    // A second is past the half-second retry interval, so a client that was still trying would
    // send another request here.
    EXPECT_TRUE(client.poll(start + 1s).empty());
    EXPECT_TRUE(server.receive_waiting_now().empty());
}

// The same refusals must give the same reason once a challenge is held and the connect has gone
// out.
TEST_P(NetClientRejects, AfterTheConnect) {
    Arrived connect = reach_connect();
    EXPECT_TRUE(connect.text().starts_with("connect 42 "));
    server.send(client_address(), connectionless_packet(GetParam().reject));
    EXPECT_EQ(poll_until(client, start, has_events(1)), std::vector<NetEvent>{disconnected(GetParam().reason)});
    EXPECT_TRUE(client.poll(start + 1s).empty());
    EXPECT_TRUE(server.receive_waiting_now().empty());
}

// The last two rows feed odd text: a bare "reject" leaves the reason empty after the prefix, and
// runs of spaces, tabs and newlines shrink to single spaces with none left at the ends.
INSTANTIATE_TEST_SUITE_P(
    EveryText, NetClientRejects,
    testing::Values(
        RejectCase{"no_challenge", reject_text(RejectReason::NoChallenge, ""),
                   "server refused: no challenge, ask for one first"},
        RejectCase{"wrong_challenge", reject_text(RejectReason::WrongChallenge, ""), "server refused: wrong challenge"},
        RejectCase{"wrong_version", reject_text(RejectReason::WrongVersion, "0.0.4-p18"),
                   "server refused: server runs version 0.0.4-p18"},
        RejectCase{"bad_key", reject_text(RejectReason::BadEncryptionKey, ""), "server refused: bad encryption key"},
        RejectCase{"full", reject_text(RejectReason::ServerFull, ""), "server refused: server is full"},
        RejectCase{"no_words", "reject", "server refused: "},
        RejectCase{"spaced_words", "  reject  server \t is\t\t full \n", "server refused: server is full"}),
    [](const testing::TestParamInfo<RejectCase>& item) { return std::string(item.param.name); });

TEST_F(NetClientTest, TheConnectCarriesTheCleanedNameAndTheKeptTicket) {
    Arrived connect = reach_connect();
    // The words are the challenge number, the version, the public key in hex, the ticket and the
    // name. The version is written out here, so a change to version_tag must be matched in this
    // text and in the next test.
    EXPECT_EQ(connect.text(), "connect 42 0.0.4-p17 " + hex_encode(client_keys.public_key) + " 00ff00FF bigbob");
}

TEST_F(NetClientTest, ATicketThatIsNotHexIsNotSent) {
    // Replaces the fixture's client before it has polled, so nothing from the old one reaches the
    // server.
    client = open_client("", "not-hex");
    EXPECT_FALSE(client.ticket().has_value());
    Arrived connect = reach_connect();
    // A dash takes the ticket's place so that the words keep their positions. The empty name comes
    // last and leaves only the space before it.
    EXPECT_EQ(connect.text(), "connect 42 0.0.4-p17 " + hex_encode(client_keys.public_key) + " - ");
}

TEST_F(NetClientTest, ConnectedAndThePacketRightBehindItInOnePoll) {
    reach_connect();
    server.open_connection(client_address(), challenge_number, client_keys.public_key, start);
    // Only queued here, not sent. It leaves inside the snapshot's packet below, which is why three
    // events come from a single received packet.
    ASSERT_TRUE(queue_reliable(*server.connection, bytes_of("map square")));
    server.send(client_address(), connected_packet(slot_number));
    server.send_packet(start, "snapshot");
    // The connected reply has to be handled before the data packet behind it, since the client has
    // no connection to open that packet with until then.
    EXPECT_EQ(
        poll_until(client, start + 1ms, has_events(3)),
        (std::vector<NetEvent>{NetEvent::Connected{slot_number}, reliable("map square"), unreliable("snapshot")}));
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.client_number(), slot_number);
    ASSERT_NE(client.connection(), nullptr);
    EXPECT_EQ(client.connection()->connection_id, challenge_number);
    EXPECT_EQ(client.connection()->packets_received, 1u);
}

TEST_F(NetClientTest, DeliversVoiceEvenEmptyAndNothingForAnEmptyPlainPacket) {
    connect();
    server.send_packet(start, "", PacketFlags::Voice);
    server.send_packet(start, "");
    server.send_packet(start, "speech", PacketFlags::Voice);
    // Three packets give two events: voice is reported even with no bytes, while the empty plain
    // packet is only counted as received.
    EXPECT_EQ(poll_until(client, start, has_events(2)), (std::vector<NetEvent>{voice(""), voice("speech")}));
    EXPECT_EQ(client.connection()->packets_received, 3u);
}

TEST_F(NetClientTest, SendsReliableUnreliableAndVoice) {
    connect();
    client.send_reliable(bytes_of("say hello"), start + 1ms);
    std::optional<AcceptedPacket> packet = server.receive_packet(start + 1ms);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->reliable, std::vector<std::vector<uint8_t>>{bytes_of("say hello")});
    EXPECT_TRUE(packet->unreliable.empty());

    client.send_unreliable(bytes_of("input"), start + 2ms);
    packet = server.receive_packet(start + 2ms);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->ending(), PacketEnding::Unreliable);
    EXPECT_EQ(packet->unreliable, bytes_of("input"));
    // Not acknowledged yet, so the message rides along again.
    EXPECT_EQ(packet->reliable.size(), 0u);
    // The server took message 1 with the first packet, so the repeat is recognised by its id and
    // not delivered again; the last id stays at 1.
    EXPECT_EQ(server.connection->last_reliable_id, 1u);

    client.send_voice(bytes_of("opus"), start + 3ms);
    packet = server.receive_packet(start + 3ms);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->ending(), PacketEnding::Voice);
    EXPECT_EQ(packet->unreliable, bytes_of("opus"));
    // One packet for each of the three sends, none of them waiting for a poll.
    EXPECT_EQ(client.connection()->packets_sent, 3u);
}

TEST_F(NetClientTest, AnOverlongReliableMessageIsDroppedAndTheConnectionGoesOn) {
    connect();
    // One byte over the longest message that still goes through, as the 994 bytes sent further
    // down show. The message is dropped whole: it joins neither queue, causes no packet and raises
    // no event.
    client.send_reliable(std::vector<uint8_t>(995, 'x'), start + 1ms);
    EXPECT_TRUE(client.connection()->pending.empty());
    EXPECT_TRUE(client.connection()->in_flight.empty());
    EXPECT_EQ(client.connection()->packets_sent, 0u);
    EXPECT_TRUE(client.poll(start + 2ms).empty());
    EXPECT_TRUE(client.is_connected());

    client.send_reliable(std::vector<uint8_t>(994, 'y'), start + 3ms);
    std::optional<AcceptedPacket> packet = server.receive_packet(start + 3ms);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->reliable, std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(994, 'y')});
}

TEST_F(NetClientTest, SendingWhileConnectingOrFailedDoesNothing) {
    // Nothing is kept for later: the first packet the server sees is the getchallenge, not any of
    // this data.
    client.send_reliable(bytes_of("early"), start);
    client.send_unreliable(bytes_of("early"), start);
    client.send_voice(bytes_of("early"), start);
    EXPECT_TRUE(client.poll(start).empty());
    std::optional<Arrived> only = server.receive();
    ASSERT_TRUE(only.has_value());
    EXPECT_EQ(only->bytes, getchallenge_packet());

    // Disconnecting before the handshake is done puts the client in the failed state, where the
    // same three sends must again do nothing.
    client.disconnect(start + 1ms);
    EXPECT_TRUE(std::holds_alternative<NetFailed>(client.state()));
    client.send_reliable(bytes_of("late"), start + 2ms);
    client.send_unreliable(bytes_of("late"), start + 2ms);
    client.send_voice(bytes_of("late"), start + 2ms);
    EXPECT_TRUE(client.poll(start + 10s).empty());
    EXPECT_TRUE(server.receive_waiting_now().empty());
}

TEST_F(NetClientTest, KeepaliveAfterMoreThanATenthOfASecond) {
    connect();
    // The limit is strict: exactly 100 ms after connecting nothing leaves, and one millisecond
    // later the keepalive does.
    EXPECT_TRUE(client.poll(start + 100ms).empty());
    EXPECT_TRUE(server.receive_waiting_now().empty());
    EXPECT_TRUE(client.poll(start + 101ms).empty());
    std::optional<Arrived> keepalive = server.receive();
    ASSERT_TRUE(keepalive.has_value());
    EXPECT_EQ(keepalive->bytes.size(), empty_packet_size);
    // The datagram is received raw to check its size first, then accepted by hand. It opens as a
    // valid packet that carries nothing.
    std::optional<AcceptedPacket> accepted = accept_packet(*server.connection, keepalive->bytes, start + 101ms);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->ending(), PacketEnding::Nothing);
}

TEST_F(NetClientTest, TenSecondsOfSilenceTimesOut) {
    connect();
    // Exactly ten seconds of silence is still allowed; the connection ends one millisecond past
    // it.
    EXPECT_TRUE(client.poll(start + 10s).empty());
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.poll(start + 10s + 1ms), std::vector<NetEvent>{disconnected("connection timed out")});
    EXPECT_TRUE(std::holds_alternative<NetFailed>(client.state()));
    EXPECT_EQ(client.connection(), nullptr);
    EXPECT_TRUE(client.poll(start + 20s).empty());
}

TEST_F(NetClientTest, HearingFromTheServerPutsTheTimeOutOff) {
    connect();
    server.send_packet(start + 9s);
    // The empty packet raises no event, so the wait watches the received count. Once it is counted
    // at 9 s, the silence limit moves from 10 s to 19 s.
    EXPECT_TRUE(poll_until(client, start + 9s, [&](const auto&) {
                    return client.connection()->packets_received == 1;
                }).empty());
    EXPECT_TRUE(client.poll(start + 19s).empty());
    EXPECT_EQ(client.poll(start + 19s + 1ms), std::vector<NetEvent>{disconnected("connection timed out")});
}

TEST_F(NetClientTest, TheServersDisconnectReasonComesAfterTheReliableMessagesOfItsPacket) {
    connect();
    // Queued first so that it travels in the disconnect packet itself. The reliable message must
    // reach the caller before the event that ends the connection.
    ASSERT_TRUE(queue_reliable(*server.connection, bytes_of("print goodbye")));
    server.send_packet(start + 1ms, "kicked", PacketFlags::Disconnect);
    // Already behind the disconnect when the client polls, and must not become a third event.
    server.send_packet(start + 1ms, "after");
    std::vector<NetEvent> events = poll_until(client, start + 1ms, has_events(2));
    EXPECT_EQ(events,
              (std::vector<NetEvent>{reliable("print goodbye"), disconnected("server ended the connection: kicked")}));
    EXPECT_TRUE(std::holds_alternative<NetFailed>(client.state()));
    EXPECT_TRUE(client.poll(start + 2ms).empty());
    EXPECT_TRUE(server.receive_waiting_now().empty());
}

TEST_F(NetClientTest, AReasonThatIsNotUtf8IsShownLeniently) {
    connect();
    // With both flags set, the packet counts as a disconnect and not as voice. The byte 0xFF can
    // never occur in UTF-8, so it is shown as U+FFFD, which is EF BF BD in UTF-8.
    server.send_packet(start + 1ms, "bad \xff byte", PacketFlags::Disconnect | PacketFlags::Voice);
    EXPECT_EQ(poll_until(client, start + 1ms, has_events(1)),
              std::vector<NetEvent>{disconnected("server ended the connection: bad \xEF\xBF\xBD byte")});
}

TEST_F(NetClientTest, DisconnectSendsLeftStraightPastTheSimulator) {
    connect();
    // With a second of delay, the ordinary packet sent first is still held when the client
    // disconnects. The first packet to reach the server is therefore the later "left".
    client.simulator().latency = 1s;
    client.send_unreliable(bytes_of("held back"), start + 1ms);
    client.disconnect(start + 2ms);
    EXPECT_TRUE(std::holds_alternative<NetFailed>(client.state()));
    std::optional<AcceptedPacket> packet = server.receive_packet(start + 2ms);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->ending(), PacketEnding::Disconnect);
    EXPECT_EQ(packet->unreliable, bytes_of("left"));
    EXPECT_TRUE(client.poll(start + 3ms).empty());
}

TEST_F(NetClientTest, DisconnectWhileConnectingSendsNothing) {
    ASSERT_TRUE(client.poll(start).empty());
    ASSERT_TRUE(server.receive().has_value());
    // No connection exists yet, so there is no packet to say goodbye with; the client just stops
    // asking.
    client.disconnect(start + 1ms);
    EXPECT_TRUE(std::holds_alternative<NetFailed>(client.state()));
    EXPECT_TRUE(client.poll(start + 1s).empty());
    EXPECT_TRUE(server.receive_waiting_now().empty());
}

TEST_F(NetClientTest, DataPacketsGoThroughTheSimulator) {
    connect();
    client.simulator().latency = 200ms;
    client.send_unreliable(bytes_of("late input"), start + 1ms);
    // Sent at 1 ms with 200 ms of delay, the packet is due at 201 ms. It is poll that releases it,
    // so the poll at 200 ms must let nothing out.
    EXPECT_TRUE(client.poll(start + 200ms).empty());
    EXPECT_TRUE(server.receive_waiting_now().empty());
    EXPECT_TRUE(client.poll(start + 201ms).empty());
    std::optional<AcceptedPacket> packet = server.receive_packet(start + 201ms);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->unreliable, bytes_of("late input"));
}

TEST_F(NetClientTest, OnlyTheServersAddressAndTheRightKindForTheStateCount) {
    ASSERT_TRUE(client.poll(start).empty());
    ASSERT_TRUE(server.receive().has_value());
    test::ScriptedServer stranger;
    stranger.send(client_address(), reject_packet(RejectReason::ServerFull, ""));
    stranger.send(client_address(), challenge_packet(7, stranger.keys.public_key));
    // A data packet while connecting, say from an earlier session.
    server.open_connection(client_address(), challenge_number, client_keys.public_key, start);
    server.send_packet(start, "stale");
    // Neither a datagram starting with byte 2 nor an empty one may disturb the handshake.
    server.send(client_address(), {2, 'x'});
    server.send(client_address(), {});
    server.send(client_address(), challenge_packet(challenge_number, server.keys.public_key));
    EXPECT_TRUE(poll_until(client, start, [&](const auto&) {
                    return std::get<NetConnecting>(client.state()).handshake.held_challenge.has_value();
                }).empty());
    // The stranger's challenge carried 7 and was sent earlier, so holding 42 shows that it was
    // passed over and not merely overtaken.
    EXPECT_EQ(std::get<NetConnecting>(client.state()).handshake.held_challenge->number, challenge_number);
    std::optional<Arrived> connect = server.receive();
    ASSERT_TRUE(connect.has_value());
    EXPECT_TRUE(connect->text().starts_with("connect 42 "));

    server.send(client_address(), connected_packet(slot_number));
    ASSERT_EQ(poll_until(client, start, has_events(1)), std::vector<NetEvent>{NetEvent::Connected{slot_number}});
    // A challenge, a reject and a stranger's packet while connected change nothing.
    server.send(client_address(), challenge_packet(9, server.keys.public_key));
    server.send(client_address(), reject_packet(RejectReason::ServerFull, ""));
    // Uses the right challenge number and the client's real public key, so the packet resembles
    // the server's as closely as the stranger can make it.
    stranger.open_connection(client_address(), challenge_number, client_keys.public_key, start);
    stranger.send_packet(start, "forged");
    // Sent last on purpose: once it arrives, the packets before it have been read, and the single
    // event shows that they produced nothing.
    server.send_packet(start, "real");
    EXPECT_EQ(poll_until(client, start, has_events(1)), std::vector<NetEvent>{unreliable("real")});
    EXPECT_TRUE(client.is_connected());
}

TEST_F(NetClientTest, RunningOutOfSequenceNumbersEndsTheConnection) {
    connect();
    // Leaves room for exactly one more ordinary packet. The server's incoming count is moved along
    // with it so that both ends agree on where the numbering stands.
    client.connection()->out_sequence = last_ordinary_sequence - 1;
    server.connection->in_sequence = last_ordinary_sequence - 1;
    client.send_unreliable(bytes_of("last"), start + 1ms);
    std::optional<AcceptedPacket> last = server.receive_packet(start + 1ms);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->unreliable, bytes_of("last"));

    // The sends return nothing, so the failure is reported by the next poll. Two failed sends
    // still give one event and one goodbye.
    client.send_unreliable(bytes_of("one too many"), start + 2ms);
    client.send_reliable(bytes_of("one too many"), start + 2ms);
    EXPECT_EQ(client.poll(start + 3ms), std::vector<NetEvent>{disconnected(sequence_exhausted_reason)});
    EXPECT_TRUE(std::holds_alternative<NetFailed>(client.state()));
    std::optional<AcceptedPacket> goodbye = server.receive_packet(start + 3ms);
    ASSERT_TRUE(goodbye.has_value());
    EXPECT_EQ(goodbye->ending(), PacketEnding::Disconnect);
    // The goodbye uses last_sequence, the number kept back from ordinary packets so that the
    // reason can still be sent.
    EXPECT_EQ(server.connection->in_sequence, last_sequence);
    EXPECT_EQ(goodbye->unreliable, bytes_of(sequence_exhausted_reason));
    EXPECT_TRUE(server.receive_waiting_now().empty());
}

}  // namespace
}  // namespace varlo
