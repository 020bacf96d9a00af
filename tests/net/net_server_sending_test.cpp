// What the server sends to connected clients: reliable messages with their
// limits, unreliable data and voice, and disconnects with a reason.

#include "net/server_sending.hpp"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/handshake.hpp"
#include "tests/net/raw_client.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bytes_of;
using test::RawPeer;

// Checks what a connected client receives when the server sends to its slot, and what the host is
// told when sending ends that client. Setup takes a raw client through the handshake and keeps its
// slot; the tests then call the free sending functions on net and open the results with the
// client's own connection. When a limit is broken, the slot is freed, the client gets a disconnect
// packet with the reason, and an event waits for the host. The host collects it with
// take_send_events or finds it at the front of the next poll.
class NetServerSending : public test::ServerOnLoopback {
protected:
    RawPeer client;
    std::size_t slot = 0;

    void SetUp() override {
        std::optional<std::size_t> given = connect(client, start);
        ASSERT_TRUE(given.has_value());
        slot = *given;
    }

    // Every packet waiting at the client, accepted on its end.
    std::vector<AcceptedPacket> packets_at_client(Instant now) {
        // Accepting a packet moves the client's connection forward, so the datagrams are opened in
        // arrival order and each only once. One that is refused is recorded as a failure and left
        // out of the result.
        std::vector<AcceptedPacket> out;
        for (const std::vector<uint8_t>& datagram : client.receive_waiting_now()) {
            std::optional<AcceptedPacket> accepted = accept_packet(*client.connection, datagram, now);
            EXPECT_TRUE(accepted.has_value());
            if (accepted) out.push_back(std::move(*accepted));
        }
        return out;
    }
};

TEST_F(NetServerSending, AReliableMessageLeavesAtOnceInAPacketOfItsOwn) {
    send_reliable(net, slot, std::vector<uint8_t>(994, 'm'), start + 1ms);
    std::optional<AcceptedPacket> packet = client.receive_packet(start + 1ms);
    ASSERT_TRUE(packet.has_value());
    // 994 bytes is the longest message that goes through; the over-the-limit test below uses 995.
    EXPECT_EQ(packet->reliable, std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(994, 'm')});
    EXPECT_EQ(packet->ending(), PacketEnding::Nothing);
    EXPECT_TRUE(take_send_events(net).empty());
}

TEST_F(NetServerSending, ThreeMessagesMakeThreePacketsAndTheThirdCarriesAll) {
    for (std::string_view text : {"print one", "print two", "print three"}) {
        send_reliable(net, slot, bytes_of(text), start);
    }
    std::vector<std::vector<uint8_t>> datagrams;
    // The datagrams are kept raw, because accepting the first two would make the client skip their
    // messages in the third. Each packet repeats what has not been acknowledged, so they carry
    // one, two and three messages.
    for (int i = 0; i < 3; ++i) {
        std::optional<std::vector<uint8_t>> datagram = client.receive();
        ASSERT_TRUE(datagram.has_value());
        datagrams.push_back(*datagram);
    }
    EXPECT_TRUE(client.receive_waiting_now().empty());
    // The first two lost on the way: the third alone brings all three.
    std::optional<AcceptedPacket> third = accept_packet(*client.connection, datagrams[2], start);
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->reliable, (std::vector<std::vector<uint8_t>>{bytes_of("print one"), bytes_of("print two"),
                                                                  bytes_of("print three")}));
    EXPECT_EQ(net.connections[slot]->packets_sent, 3u);
}

TEST_F(NetServerSending, AMessageOverTheLimitEndsTheClientAndTheHostHearsOfIt) {
    send_reliable(net, slot, std::vector<uint8_t>(995, 'm'), start + 1ms);
    EXPECT_FALSE(net.is_occupied(slot));
    std::optional<AcceptedPacket> packet = client.receive_packet(start + 1ms);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->ending(), PacketEnding::Disconnect);
    EXPECT_EQ(packet->unreliable, bytes_of("too many unconfirmed messages"));
    // The overlong message itself is never sent; only the reason goes out.
    EXPECT_TRUE(packet->reliable.empty());
    EXPECT_EQ(take_send_events(net),
              (std::vector<ServerEvent>{ServerEvent::Disconnected{slot, "too many unconfirmed messages"}}));
    // Taking the events empties the list, so the host hears of each ending once.
    EXPECT_TRUE(take_send_events(net).empty());
    EXPECT_TRUE(client.receive_waiting_now().empty());
}

TEST_F(NetServerSending, AnEventTheHostDidNotTakeComesFirstInTheNextPoll) {
    send_reliable(net, slot, std::vector<uint8_t>(995, 'm'), start + 1ms);
    // The client does not know yet that it was dropped. Its packet reaches a freed slot, so the
    // poll returns only the disconnect left over from sending.
    client.send(server_address(), client.seal(start + 1ms, "too late"));
    EXPECT_EQ(poll(start + 2ms),
              (std::vector<ServerEvent>{ServerEvent::Disconnected{slot, "too many unconfirmed messages"}}));
    EXPECT_TRUE(poll(start + 3ms).empty());
}

class WaitingBytesLimit : public NetServerSending, public testing::WithParamInterface<std::size_t> {};

TEST_P(WaitingBytesLimit, CountsOnlyWhatWaitsOutsideTheWindow) {
    // One message fills the window; 32000 bytes then wait behind it.
    send_reliable(net, slot, std::vector<uint8_t>(994, 'w'), start);
    for (int i = 0; i < 32; ++i) send_reliable(net, slot, std::vector<uint8_t>(994, 'p'), start);
    // The 32 messages make 31808 bytes, so this last one is 192 bytes long and brings the waiting
    // sum to 32000.
    send_reliable(net, slot, std::vector<uint8_t>(32000 - 32 * 994, 'p'), start);
    ASSERT_EQ(pending_bytes(*net.connections[slot]), 32000u);
    ASSERT_TRUE(take_send_events(net).empty());

    const std::size_t size = GetParam();
    send_reliable(net, slot, std::vector<uint8_t>(size, 'x'), start);
    // 32000 + 768 = 32768 waiting bytes are still accepted; 769 more would make 32769, and the
    // client is ended.
    if (size <= 768) {
        ASSERT_TRUE(net.is_occupied(slot));
        EXPECT_EQ(pending_bytes(*net.connections[slot]), 32000u + size);
        EXPECT_TRUE(take_send_events(net).empty());
    } else {
        EXPECT_FALSE(net.is_occupied(slot));
        EXPECT_EQ(take_send_events(net),
                  (std::vector<ServerEvent>{ServerEvent::Disconnected{slot, "too many unconfirmed messages"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(AroundTheLimit, WaitingBytesLimit, testing::Values(768, 769));

// A message handed over as bytes that other clients' queues may share goes
// the way of a copied one, limits and all, without being copied.
struct SharedCase {
    const char* name;
    std::vector<std::size_t> lengths;
    std::size_t packets;  // reaching the client
    bool ended;
};

void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.name; }

class SharedMessages : public NetServerSending, public testing::WithParamInterface<SharedCase> {};

TEST_P(SharedMessages, LeaveAsCopiedOnesDo) {
    std::vector<SharedBytes> sent;
    for (std::size_t length : GetParam().lengths) {
        // Each message gets its own letter, a, b, c, from the number already sent, so no two have
        // the same content.
        sent.emplace_back(std::vector<uint8_t>(length, static_cast<uint8_t>('a' + sent.size())));
        send_reliable(net, slot, sent.back(), start);
    }
    // In the case that ends the client, the one packet counted is the disconnect, not the message.
    EXPECT_EQ(client.receive_waiting_now().size(), GetParam().packets);
    EXPECT_EQ(net.is_occupied(slot), !GetParam().ended);
    EXPECT_EQ(take_send_events(net).size(), GetParam().ended ? 1u : 0u);
    // The slot is free after an ending, so there is no connection whose window could be looked at.
    if (GetParam().ended) return;
    // The window holds the very bytes handed over.
    const MessageQueue<ReliableMessage>& window = net.connections[slot]->in_flight;
    ASSERT_EQ(window.size(), sent.size());
    // Compares addresses, not contents: a copy would hold equal bytes but at another place.
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(window[i].bytes.data(), sent[i].data());
}

INSTANTIATE_TEST_SUITE_P(
    Sharing, SharedMessages,
    testing::Values(SharedCase{"three_make_three_packets", {9, 9, 9}, 3, false},
                    SharedCase{"the_longest_message", {994}, 1, false},
                    SharedCase{"one_byte_too_long_ends_the_client", {995}, 1, true}),
    [](const auto& item) { return std::string(item.param.name); });

TEST_F(NetServerSending, SharedBytesCountTowardsTheWaitingLimit) {
    const SharedBytes waiting(std::vector<uint8_t>(994, 'p'));
    send_reliable(net, slot, waiting, start);  // fills the window
    // All 33 entries share one buffer, yet each waiting one counts in full: 32 * 994 = 31808
    // bytes.
    for (int i = 0; i < 32; ++i) send_reliable(net, slot, waiting, start);
    ASSERT_EQ(pending_bytes(*net.connections[slot]), 32u * 994u);
    // Fills what is left exactly, and reaching the limit is allowed; the single byte after it goes
    // over and ends the client.
    send_reliable(net, slot, SharedBytes(std::vector<uint8_t>(max_pending_bytes - 32 * 994, 'x')), start);
    ASSERT_TRUE(net.is_occupied(slot));
    send_reliable(net, slot, SharedBytes(std::vector<uint8_t>(1, 'y')), start);
    EXPECT_FALSE(net.is_occupied(slot));
    EXPECT_EQ(take_send_events(net),
              (std::vector<ServerEvent>{ServerEvent::Disconnected{slot, "too many unconfirmed messages"}}));
}

TEST_F(NetServerSending, UnreliableDataAndVoiceCarryTheirFlags) {
    send_unreliable(net, slot, PacketFlags::None, bytes_of("snapshot"), start + 1ms);
    send_unreliable(net, slot, PacketFlags::Voice, bytes_of("relayed voice"), start + 1ms);
    std::vector<AcceptedPacket> packets = packets_at_client(start + 1ms);
    // Unreliable data is not gathered up: each call makes its own packet, and the flag decides
    // whether the client reads it as data or voice.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].ending(), PacketEnding::Unreliable);
    EXPECT_EQ(packets[0].unreliable, bytes_of("snapshot"));
    EXPECT_EQ(packets[1].ending(), PacketEnding::Voice);
    EXPECT_EQ(packets[1].unreliable, bytes_of("relayed voice"));
}

TEST_F(NetServerSending, RunningOutOfSequenceNumbersWhileSendingEndsTheClient) {
    // One ordinary number is left, which the first snapshot uses up. Both ends are moved together
    // so that the client accepts what follows.
    net.connections[slot]->out_sequence = last_ordinary_sequence - 1;
    client.connection->in_sequence = last_ordinary_sequence - 1;
    send_unreliable(net, slot, PacketFlags::None, bytes_of("last snapshot"), start);
    EXPECT_TRUE(take_send_events(net).empty());
    send_unreliable(net, slot, PacketFlags::None, bytes_of("one too many"), start);
    EXPECT_FALSE(net.is_occupied(slot));
    // The second send cannot go out as data, so it ends the client at once and the event is ready
    // without a poll. The client still gets the reason in a last packet.
    EXPECT_EQ(take_send_events(net),
              (std::vector<ServerEvent>{ServerEvent::Disconnected{slot, std::string(sequence_exhausted_reason)}}));
    std::vector<AcceptedPacket> packets = packets_at_client(start);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].unreliable, bytes_of("last snapshot"));
    EXPECT_EQ(packets[1].ending(), PacketEnding::Disconnect);
    EXPECT_EQ(packets[1].unreliable, bytes_of(sequence_exhausted_reason));
}

TEST_F(NetServerSending, DisconnectingSendsTheReasonOnceWithWhatIsInFlightAndFreesTheSlot) {
    // Put straight into the connection's queue, so nothing has been sent yet. The disconnect
    // packet is its only chance to leave, and it carries both the message and the reason.
    ASSERT_TRUE(queue_reliable(*net.connections[slot], bytes_of("print unsent")));
    disconnect_client(net, slot, "kicked", start + 1ms);
    EXPECT_FALSE(net.is_occupied(slot));
    // The host asked for this disconnect itself, so no event reports it back.
    EXPECT_TRUE(take_send_events(net).empty());
    std::vector<AcceptedPacket> packets = packets_at_client(start + 1ms);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].reliable, std::vector<std::vector<uint8_t>>{bytes_of("print unsent")});
    EXPECT_EQ(packets[0].ending(), PacketEnding::Disconnect);
    EXPECT_EQ(packets[0].unreliable, bytes_of("kicked"));

    // What the old client still sends is ignored; the slot is never timed out.
    client.send(server_address(), client.seal(start + 2ms, "still here"));
    EXPECT_TRUE(poll(start + 2ms).empty());
    EXPECT_TRUE(poll(start + 30s).empty());
    EXPECT_TRUE(client.receive_waiting_now().empty());
}

TEST_F(NetServerSending, AFreeSlotGetsNothing) {
    // Frees the slot first. The goodbye is then read off the socket, so the last check sees only
    // what the later calls send.
    disconnect_client(net, slot, "kicked", start);
    (void)client.receive();
    send_reliable(net, slot, bytes_of("print x"), start);
    send_unreliable(net, slot, PacketFlags::None, bytes_of("x"), start);
    // Disconnecting a slot that is already free does nothing and sends no second goodbye.
    disconnect_client(net, slot, "again", start);
    send_reliable(net, 99, bytes_of("print x"), start);
    send_unreliable(net, 99, PacketFlags::Voice, bytes_of("x"), start);
    EXPECT_FALSE(net.is_occupied(slot));
    EXPECT_TRUE(take_send_events(net).empty());
    EXPECT_TRUE(client.receive_waiting_now().empty());
}

TEST_F(NetServerSending, DisconnectingASlotPastTheTableStopsTheProgram) {
    // slot_count() is the first index past the end. The call runs in a child process, which must
    // die with the function's name in its error output; the sending functions, by contrast, let a
    // bad slot pass quietly.
    EXPECT_DEATH(disconnect_client(net, net.slot_count(), "kicked", start), "disconnect_client");
}

TEST_F(NetServerSending, EverythingGoesThroughTheSimulator) {
    net.simulator.latency = 50ms;
    send_reliable(net, slot, bytes_of("print late"), start);
    send_unreliable(net, slot, PacketFlags::None, bytes_of("late snapshot"), start);
    // The slot is freed here while all three packets are still held back, and they must be
    // delivered all the same. The goodbye is delayed like the rest and stays behind the data sent
    // before it.
    disconnect_client(net, slot, "late goodbye", start);
    // Sent at start with 50 ms of delay, the packets are released by the poll at 50 ms and not by
    // the one at 49 ms.
    EXPECT_TRUE(poll(start + 49ms).empty());
    EXPECT_TRUE(client.receive_waiting_now().empty());
    EXPECT_TRUE(poll(start + 50ms).empty());
    std::vector<AcceptedPacket> packets = packets_at_client(start + 50ms);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].unreliable, bytes_of("late goodbye"));
}

}  // namespace
}  // namespace varlo
