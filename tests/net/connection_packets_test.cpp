/*
 * Drives the two ends of a connection in memory through sealing, accepting and timing packets, and
 * checks both the bytes written and the state left behind. A test seals at a chosen instant, hands
 * the datagram to accept_packet at the other end, and reads or sets the fields of either
 * Connection directly. Both ends hold the same keys, so a payload that seal would not write can be
 * forged with the key of the wanted direction. Order matters: a successful seal uses up a sequence
 * number, and late numbers are dropped.
 */
#include <chrono>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/connection.hpp"
#include "tests/net/connection_pair.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bytes_from_hex;
using test::bytes_of;
using test::ConnectionPair;
using test::forge_datagram;
using test::pair_connection_id;
using test::reliable_block;

PacketHeader header_of(const std::vector<uint8_t>& datagram) {
    std::optional<PacketHeader> header = read_packet_header(datagram);
    EXPECT_TRUE(header.has_value());
    return header.value_or(PacketHeader{});
}

// The connection's observable state, to show that a dropped datagram changed nothing.
struct Snapshot {
    uint32_t in_sequence, lost, last_reliable_id;
    uint64_t packets_received, bytes_received;
    std::optional<std::chrono::nanoseconds> srtt;
    Instant last_receive, last_heard;
    std::size_t in_flight;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The values are matched to the members by position, so the order here must follow the
// declaration. The reliable window is reduced to its length: one message replaced by another would
// not show.
Snapshot snapshot_of(const Connection& c) {
    return {c.in_sequence,      c.lost,  c.last_reliable_id, c.packets_received, c.bytes_received,
            c.srtt,             c.last_receive, c.last_heard, c.in_flight.size()};
}

using ConnectionPackets = ConnectionPair;

TEST_F(ConnectionPackets, StartNumberedOneWithNothingAcknowledged) {
    std::vector<uint8_t> first = seal(client, at(0ms));
    ASSERT_EQ(first.size(), empty_packet_size);
    // 16 bytes of header, 5 of payload (a 4-byte acknowledgement and a count byte) and a 16-byte
    // tag.
    EXPECT_EQ(empty_packet_size, 37u);
    std::vector<uint8_t> header(first.begin(), first.begin() + 16);
    // Kind and flags take a byte each, then the connection id, sequence and ack take four bytes
    // each, low byte first, and the ack delay two: 0x0A0B0C0D is written 0d 0c 0b 0a.
    EXPECT_EQ(header, bytes_from_hex("01 00 0d0c0b0a 01000000 00000000 0000"));
    EXPECT_EQ(client.out_sequence, 1u);
    EXPECT_EQ(client.packets_sent, 1u);
    EXPECT_EQ(client.bytes_sent, 37u);
    EXPECT_EQ(header_of(seal(client, at(0ms))).sequence, 2u);
}

TEST_F(ConnectionPackets, CarryTheWindowThenTheUnreliablePartInTheSealedPayload) {
    ASSERT_TRUE(queue_reliable(client, bytes_of("ab")));
    client.last_reliable_id = 7;
    std::vector<uint8_t> datagram = seal(client, at(0ms), "xy");
    std::optional<std::vector<uint8_t>> plain = open_datagram(client.keys.c2s, 1, datagram);
    ASSERT_TRUE(plain.has_value());
    // After the acknowledgement come the count of one message, its id 1, its length 2 and its
    // bytes, then "xy" with no length of its own, since the unreliable part runs to the end of the
    // payload.
    EXPECT_EQ(*plain, bytes_from_hex("07000000 01 01000000 0200 6162 7879"));
    EXPECT_EQ(datagram.size(), 16 + plain->size() + 16);
}

// The payload written in place is the one the plain builder of the tests
// writes, for windows from empty to full and unreliable parts from none to
// long.
struct PayloadCase {
    const char* name;
    std::vector<std::size_t> lengths;  // queued in order
    std::size_t unreliable;
};

void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.name; }

class SealedPayloads : public ConnectionPair, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(SealedPayloads, AsThePlainBuilderWritesThem) {
    for (std::size_t i = 0; i < GetParam().lengths.size(); ++i) {
        ASSERT_TRUE(queue_reliable(client, std::vector<uint8_t>(GetParam().lengths[i], static_cast<uint8_t>(i))));
    }
    client.last_reliable_id = 0x01020304;
    const std::string unreliable(GetParam().unreliable, 'u');
    std::vector<uint8_t> datagram = seal(client, at(0ms), unreliable);
    // The expected window comes from in_flight rather than from the lengths queued, so a message
    // held back from the window has to be absent from the payload too.
    const std::vector<ReliableMessage> window(client.in_flight.begin(), client.in_flight.end());
    std::optional<std::vector<uint8_t>> plain = open_datagram(client.keys.c2s, 1, datagram);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, reliable_block(0x01020304, window, unreliable));
}

// A message costs 6 bytes besides its own, 4 for the id and 2 for the length: 64 messages of 9
// bytes make 960, the one of 994 makes 1000, and 500 with 495 make 1007.
INSTANTIATE_TEST_SUITE_P(
    Windows, SealedPayloads,
    ::testing::Values(PayloadCase{"empty", {}, 0}, PayloadCase{"unreliable_only", {}, 1200},
                      PayloadCase{"one_empty_message", {0}, 0}, PayloadCase{"three_and_a_snapshot", {1, 300, 600}, 900},
                      PayloadCase{"the_longest_message", {994}, 3}, PayloadCase{"a_full_window", std::vector<std::size_t>(64, 9), 0},
                      PayloadCase{"some_wait_behind", {500, 495, 20}, 5}),
    [](const auto& item) { return std::string(item.param.name); });

// Sealing into a kept buffer, a longer packet first and a shorter one
// after, gives each time the bytes and records a fresh seal gives.
TEST_F(ConnectionPackets, SealIntoAKeptBufferAsIntoAFreshOne) {
    // The copy has the same keys and counters, so both sides of the comparison use equal sequence
    // numbers and must produce equal bytes. It has to be taken before the first seal.
    Connection twin = client;
    // Longer than the packets written here and filled with a foreign value, so leftover length or
    // content would show in the comparison.
    std::vector<uint8_t> kept(3000, 0xEE);
    for (const std::string_view unreliable : {"a longer unreliable part", "", "xy"}) {
        ASSERT_TRUE(seal_packet_into(kept, client, PacketFlags::None, bytes_of(unreliable), at(5ms)));
        const std::optional<std::vector<uint8_t>> fresh =
            seal_packet(twin, PacketFlags::None, bytes_of(unreliable), at(5ms));
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ(kept, *fresh);
    }
    EXPECT_EQ(client.out_sequence, twin.out_sequence);
    EXPECT_EQ(client.bytes_sent, twin.bytes_sent);
    EXPECT_EQ(client.packets_sent, twin.packets_sent);
}

TEST_F(ConnectionPackets, SealOnlyTheKnownFlagBits) {
    // Byte 1 holds the flags; of the 0xff asked for, just the Disconnect bit (1) and the Voice bit
    // (2) are kept.
    std::vector<uint8_t> datagram = seal(client, at(0ms), "", static_cast<PacketFlags>(0xff));
    EXPECT_EQ(datagram[1], 0x03);
}

TEST_F(ConnectionPackets, AcknowledgeTheNewestSequenceReceived) {
    ASSERT_TRUE(send(client, server, at(0ms)).has_value());
    ASSERT_TRUE(send(client, server, at(1ms)).has_value());
    EXPECT_EQ(server.in_sequence, 2u);
    EXPECT_EQ(server.packets_received, 2u);
    EXPECT_EQ(server.bytes_received, 2 * empty_packet_size);
    EXPECT_EQ(server.last_heard, at(1ms));
    EXPECT_EQ(header_of(seal(server, at(1ms))).ack, 2u);
}

struct AckDelayCase {
    const char* name;
    std::chrono::nanoseconds since_receipt;
    // In units of 100 microseconds.
    uint16_t ack_delay;
};

void PrintTo(const AckDelayCase& c, std::ostream* out) { *out << c.name; }

class AckDelays : public ConnectionPair, public ::testing::WithParamInterface<AckDelayCase> {};

TEST_P(AckDelays, CountWholeHundredsOfMicroseconds) {
    ASSERT_TRUE(send(client, server, at(1s)).has_value());
    // The delay runs from the accept at 1 s to the seal of the answer, and the remainder below a
    // unit is cut off, so 250 µs gives 2.
    EXPECT_EQ(header_of(seal(server, at(1s) + GetParam().since_receipt)).ack_delay, GetParam().ack_delay);
}

// The field has 16 bits. 6,553,599 µs is 65535.99 units and still fits after truncation; 7 s would
// be 70000 units and stops at 65535 instead of wrapping to 4464, and a negative delay gives 0.
INSTANTIATE_TEST_SUITE_P(
    Packets, AckDelays,
    ::testing::Values(AckDelayCase{"at_once", 0ns, 0}, AckDelayCase{"just_under_a_unit", 99'999ns, 0},
                      AckDelayCase{"250_microseconds", 250us, 2}, AckDelayCase{"largest", 6'553'599us, 65535},
                      AckDelayCase{"seven_seconds", 7s, 65535}, AckDelayCase{"clock_earlier", -5ms, 0}),
    [](const auto& item) { return std::string(item.param.name); });

TEST_F(ConnectionPackets, DropADuplicateWithoutChangingAnything) {
    std::vector<uint8_t> datagram = seal(client, at(0ms));
    ASSERT_TRUE(accept_packet(server, datagram, at(1ms)).has_value());
    // Taken after the first accept, which moves the counters. The repeat at 2 ms must not move
    // even last_heard, or repeated datagrams would hold off the timeout.
    Snapshot before = snapshot_of(server);
    EXPECT_FALSE(accept_packet(server, datagram, at(2ms)).has_value());
    EXPECT_EQ(snapshot_of(server), before);
}

TEST_F(ConnectionPackets, CountGapsAsLostAndDropALatePacket) {
    std::vector<uint8_t> first = seal(client, at(0ms));
    std::vector<uint8_t> second = seal(client, at(0ms));
    std::vector<uint8_t> third = seal(client, at(0ms));
    ASSERT_TRUE(accept_packet(server, first, at(1ms)).has_value());
    // Going from 1 to 3 skips one number, and lost grows by 3 - 1 - 1 = 1 at once.
    ASSERT_TRUE(accept_packet(server, third, at(1ms)).has_value());
    EXPECT_EQ(server.lost, 1u);
    Snapshot before = snapshot_of(server);
    // Sequence 2 is older than the 3 already accepted. It stays counted as lost although it did
    // arrive.
    EXPECT_FALSE(accept_packet(server, second, at(2ms)).has_value());
    EXPECT_EQ(snapshot_of(server), before);
}

TEST_F(ConnectionPackets, TakeSequenceOneAsNewerThanTheLastNumber) {
    // The distance is taken modulo 2^32: from 0xFFFFFFFF to 1 is 2 steps, so 1 is newer, and the
    // skipped 0 counts as one lost packet.
    server.in_sequence = 0xFFFFFFFF;
    ASSERT_TRUE(send(client, server, at(0ms)).has_value());
    EXPECT_EQ(server.in_sequence, 1u);
    EXPECT_EQ(server.lost, 1u);
}

TEST_F(ConnectionPackets, DropForgedDamagedAndMisdirectedDatagrams) {
    std::vector<uint8_t> good = seal(client, at(0ms));
    std::vector<std::vector<uint8_t>> bad;
    // One bit is flipped in turn in the flags, the low sequence byte, the ack delay, the sealed
    // payload and the tag.
    for (std::size_t byte : {std::size_t{1}, std::size_t{6}, std::size_t{14}, std::size_t{20}, good.size() - 1}) {
        std::vector<uint8_t> damaged = good;
        damaged[byte] ^= 0x01;
        bad.push_back(damaged);
    }
    // A datagram needs at least 32 bytes, header plus tag. These are one short of that, a bare
    // header, one short of a header, and nothing.
    bad.emplace_back(good.begin(), good.begin() + 31);
    bad.emplace_back(good.begin(), good.begin() + 16);
    bad.emplace_back(good.begin(), good.begin() + 15);
    bad.push_back({});
    std::vector<uint8_t> connectionless = good;
    connectionless[0] = 0;
    bad.push_back(connectionless);
    // A copy of the client, so the datagram is sealed with the right key and a newer sequence
    // number; the connection id alone is wrong.
    Connection other_id = client;
    other_id.connection_id = pair_connection_id + 1;
    bad.push_back(seal(other_id, at(0ms)));
    bad.push_back(seal(server, at(0ms)));  // the server's own direction: the wrong key
    bad.push_back(forge_datagram(client.keys.s2c, header_of(good), reliable_block(0, {})));

    Snapshot before = snapshot_of(server);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // The index tells the group: 0 to 4 are the flipped bits, 5 to 8 the short ones, 9 the
        // kind, 10 the connection id, 11 and 12 the key.
        EXPECT_FALSE(accept_packet(server, bad[i], at(1ms)).has_value()) << "datagram " << i;
    }
    EXPECT_EQ(snapshot_of(server), before);
    // Sequence 1 is still acceptable, which shows that no rejected datagram claimed its number.
    EXPECT_TRUE(accept_packet(server, good, at(1ms)).has_value());
}

TEST_F(ConnectionPackets, TakeTheFirstRoundTripSampleAsIsMinusTheAckDelay) {
    seal(client, at(0ms));
    ASSERT_TRUE(accept_packet(server, seal(client, at(0ms)), at(10ms)).has_value());
    // The server held the client's packet 30 ms before answering; the trip took 40 ms.
    ASSERT_TRUE(accept_packet(client, seal(server, at(40ms)), at(70ms)).has_value());
    EXPECT_EQ(client.srtt, 40ms);
}

TEST_F(ConnectionPackets, SmoothLaterSamplesBySevenEighths) {
    // A preset value makes the next sample be smoothed in instead of taken as it is.
    client.srtt = 40ms;
    ASSERT_TRUE(send(client, server, at(0ms)).has_value());
    // The answer leaves at once, so the sample is the full 80 ms: (7 × 40 + 80) / 8 = 45.
    ASSERT_TRUE(accept_packet(client, seal(server, at(0ms)), at(80ms)).has_value());
    EXPECT_EQ(client.srtt, 45ms);
}

TEST_F(ConnectionPackets, TruncateTheSmoothedTimeToWholeNanoseconds) {
    client.srtt = 10ns;
    ASSERT_TRUE(send(client, server, at(0ms)).has_value());
    ASSERT_TRUE(accept_packet(client, seal(server, at(0ms)), at(17ns)).has_value());
    EXPECT_EQ(client.srtt, 10ns);  // (7 × 10 + 17) / 8 = 10.875
}

TEST_F(ConnectionPackets, TakeOneSampleOnlyPerSentPacket) {
    ASSERT_TRUE(send(client, server, at(0ms)).has_value());
    ASSERT_TRUE(accept_packet(client, seal(server, at(0ms)), at(20ms)).has_value());
    ASSERT_EQ(client.srtt, 20ms);
    // This answer acknowledges sequence 1 again. A second sample of 90 ms would have moved the
    // average to 28.75 ms.
    ASSERT_TRUE(accept_packet(client, seal(server, at(0ms)), at(90ms)).has_value());
    EXPECT_EQ(client.srtt, 20ms);
}

TEST_F(ConnectionPackets, SampleZeroWhenTheHeldTimeExceedsTheTrip) {
    ASSERT_TRUE(send(client, server, at(0ms)).has_value());
    std::vector<uint8_t> answer = seal(server, at(50ms));  // ack_delay says 50 ms
    // 30 ms of trip minus 50 ms held would be -20 ms; the sample stops at zero.
    ASSERT_TRUE(accept_packet(client, answer, at(30ms)).has_value());
    EXPECT_EQ(client.srtt, 0ns);
}

TEST_F(ConnectionPackets, TakeNoSampleForASlotReusedByALaterSequence) {
    ASSERT_TRUE(send(client, server, at(0ms)).has_value());
    std::vector<uint8_t> acks_one = seal(server, at(0ms));
    for (int i = 0; i < 64; ++i) seal(client, at(0ms));  // sequence 65 takes slot 1
    // The packet itself is still accepted. The slot now belongs to 65, and a sample from it would
    // pair the ack of 1 with another packet's send time.
    ASSERT_TRUE(accept_packet(client, acks_one, at(10ms)).has_value());
    EXPECT_EQ(client.srtt, std::nullopt);
}

TEST_F(ConnectionPackets, DeliverOnlyTheAcknowledgementOfAFiveBytePayload) {
    // Puts a message with id 1 in the server's window, which the forged acknowledgement of 1 then
    // releases.
    ASSERT_TRUE(queue_reliable(server, bytes_of("hello")));
    PacketHeader header{PacketKind::Data, PacketFlags::None, pair_connection_id, 1, 0, 0};
    std::optional<AcceptedPacket> accepted =
        accept_packet(server, forge_datagram(client.keys.c2s, header, reliable_block(1, {})), at(0ms));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_TRUE(accepted->reliable.empty());
    EXPECT_TRUE(accepted->unreliable.empty());
    EXPECT_EQ(accepted->ending(), PacketEnding::Nothing);
    EXPECT_TRUE(server.in_flight.empty());

    header.sequence = 2;
    accepted = accept_packet(server, forge_datagram(client.keys.c2s, header, reliable_block(1, {}, "z")), at(0ms));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->unreliable, bytes_of("z"));
    EXPECT_EQ(accepted->ending(), PacketEnding::Unreliable);
}

TEST_F(ConnectionPackets, CountButDoNotDeliverAPayloadShorterThanFiveBytes) {
    ASSERT_TRUE(queue_reliable(server, bytes_of("hello")));
    PacketHeader header{PacketKind::Data, PacketFlags::None, pair_connection_id, 3, 0, 0};
    // The four bytes are an acknowledgement of 1 without the count byte. The datagram is
    // authentic, so the sequence and the counters move although the payload is refused; jumping
    // from 0 to 3 counts 2 lost.
    EXPECT_FALSE(accept_packet(server, forge_datagram(client.keys.c2s, header, {1, 0, 0, 0}), at(5ms)).has_value());
    EXPECT_EQ(server.in_sequence, 3u);
    EXPECT_EQ(server.lost, 2u);
    EXPECT_EQ(server.packets_received, 1u);
    EXPECT_EQ(server.last_heard, at(5ms));
    EXPECT_EQ(server.in_flight.size(), 1u);  // the acknowledgement was never read
}

struct EndingCase {
    const char* name;
    uint8_t flags;
    const char* unreliable;
    PacketEnding ending;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class PacketEndings : public ConnectionPair, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(PacketEndings, FollowTheFlags) {
    PacketHeader header{PacketKind::Data, static_cast<PacketFlags>(GetParam().flags), pair_connection_id, 1, 0, 0};
    std::optional<AcceptedPacket> accepted = accept_packet(
        server, forge_datagram(client.keys.c2s, header, reliable_block(0, {}, GetParam().unreliable)), at(0ms));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->ending(), GetParam().ending);
    EXPECT_EQ(accepted->unreliable, bytes_of(GetParam().unreliable));
}

// Disconnect goes before Voice, and both hold whether or not bytes follow. Without either flag an
// empty unreliable part means Nothing and a filled one Unreliable; 0xfc sets neither of the two.
INSTANTIATE_TEST_SUITE_P(Packets, PacketEndings,
                         ::testing::Values(EndingCase{"plain_empty", 0, "", PacketEnding::Nothing},
                                           EndingCase{"plain_data", 0, "snap", PacketEnding::Unreliable},
                                           EndingCase{"voice_empty", 2, "", PacketEnding::Voice},
                                           EndingCase{"voice_data", 2, "vv", PacketEnding::Voice},
                                           EndingCase{"disconnect", 1, "kicked", PacketEnding::Disconnect},
                                           EndingCase{"disconnect_wins", 3, "bye", PacketEnding::Disconnect},
                                           EndingCase{"unknown_bits_ignored", 0xfc, "d", PacketEnding::Unreliable}),
                         [](const auto& item) { return std::string(item.param.name); });

struct TimerCase {
    const char* name;
    std::chrono::nanoseconds since_heard;
    std::chrono::nanoseconds since_sent;
    TimerAction action;
};

void PrintTo(const TimerCase& c, std::ostream* out) { *out << c.name; }

class ConnectionTimers : public ConnectionPair, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(ConnectionTimers, EndSilenceAndBreakQuiet) {
    const Instant now = at(1h);
    client.last_heard = now - GetParam().since_heard;
    client.last_send = now - GetParam().since_sent;
    EXPECT_EQ(connection_timer_action(client, now), GetParam().action);
}

// Both limits are strict: exactly 100 ms or 10 s does nothing, one nanosecond more acts. The
// timeout goes before the keepalive, so 11 s of both gives TimedOut.
INSTANTIATE_TEST_SUITE_P(
    Packets, ConnectionTimers,
    ::testing::Values(TimerCase{"quiet_enough", 1s, 100ms, TimerAction::Nothing},
                      TimerCase{"keepalive_due", 1s, 100ms + 1ns, TimerAction::SendKeepalive},
                      TimerCase{"exactly_ten_seconds", 10s, 0ms, TimerAction::Nothing},
                      TimerCase{"timed_out", 10s + 1ns, 0ms, TimerAction::TimedOut},
                      TimerCase{"time_out_before_keepalive", 11s, 11s, TimerAction::TimedOut},
                      TimerCase{"clock_earlier", -20s, -20s, TimerAction::Nothing}),
    [](const auto& item) { return std::string(item.param.name); });

TEST_F(ConnectionPackets, StopBeforeTheSequenceNumberWouldComeRound) {
    // out_sequence is the last number used, so one ordinary number is left.
    client.out_sequence = last_ordinary_sequence - 1;
    EXPECT_EQ(connection_timer_action(client, at(0ms)), TimerAction::Nothing);
    EXPECT_EQ(header_of(seal(client, at(0ms))).sequence, last_ordinary_sequence);
    // A refusal gives no datagram and moves neither out_sequence nor packets_sent, so the reserved
    // number is still there for the goodbye.
    EXPECT_EQ(seal_packet(client, PacketFlags::None, {}, at(0ms)), std::nullopt);
    EXPECT_EQ(seal_packet(client, PacketFlags::Voice, bytes_of("v"), at(0ms)), std::nullopt);
    EXPECT_EQ(client.out_sequence, last_ordinary_sequence);
    EXPECT_EQ(client.packets_sent, 1u);
    // After 1 s a keepalive would be due, but no ordinary number is left to send it with; after 11
    // s of silence the timeout goes before both.
    EXPECT_EQ(connection_timer_action(client, at(1s)), TimerAction::OutOfSequenceNumbers);
    EXPECT_EQ(connection_timer_action(client, at(11s)), TimerAction::TimedOut);

    // The last number is kept for saying goodbye.
    std::vector<uint8_t> goodbye = seal(client, at(0ms), sequence_exhausted_reason, PacketFlags::Disconnect);
    EXPECT_EQ(header_of(goodbye).sequence, last_sequence);
    // Even a goodbye is refused once the last number is used: a number that came round would
    // repeat a nonce under the same key.
    EXPECT_EQ(seal_packet(client, PacketFlags::Disconnect, {}, at(0ms)), std::nullopt);
    EXPECT_EQ(client.out_sequence, last_sequence);

    // Places the server one number behind, as if it had received the ordinary packets, so the
    // goodbye is next in turn.
    server.in_sequence = last_sequence - 1;
    std::optional<AcceptedPacket> accepted = accept_packet(server, goodbye, at(0ms));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->ending(), PacketEnding::Disconnect);
    EXPECT_EQ(accepted->unreliable, bytes_of(sequence_exhausted_reason));
}

}  // namespace
}  // namespace varlo
