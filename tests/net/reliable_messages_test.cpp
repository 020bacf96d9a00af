#include <cstddef>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/connection.hpp"
#include "tests/net/connection_pair.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bytes_of;
using test::shared_bytes_of;
using test::ConnectionPair;
using test::forge_datagram;
using test::pair_connection_id;
using test::reliable_block;
using test::texts_of;

std::vector<uint8_t> message_of(std::size_t length, uint8_t fill = 'm') { return std::vector<uint8_t>(length, fill); }

std::size_t in_flight_bytes(const Connection& c) {
    return std::accumulate(c.in_flight.begin(), c.in_flight.end(), std::size_t{0},
                           [](std::size_t sum, const ReliableMessage& m) { return sum + 6 + m.bytes.size(); });
}

struct WindowCase {
    const char* name;
    std::vector<std::size_t> lengths;
    std::size_t in_flight;
    std::size_t pending;
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class ReliableWindow : public ConnectionPair, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ReliableWindow, TakesMessagesWhileTheyFit) {
    for (std::size_t length : GetParam().lengths) ASSERT_TRUE(queue_reliable(client, message_of(length)));
    EXPECT_EQ(client.in_flight.size(), GetParam().in_flight);
    EXPECT_EQ(client.pending.size(), GetParam().pending);
    EXPECT_LE(in_flight_bytes(client), 1000u);
    for (std::size_t i = 0; i < client.in_flight.size(); ++i) {
        EXPECT_EQ(client.in_flight[i].id, i + 1);
        EXPECT_EQ(client.in_flight[i].bytes.size(), GetParam().lengths[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reliable, ReliableWindow,
    ::testing::Values(WindowCase{"sixty_four_single_bytes", std::vector<std::size_t>(64, 1), 64, 0},
                      WindowCase{"sixty_fifth_waits", std::vector<std::size_t>(65, 1), 64, 1},
                      WindowCase{"494_then_495_waits", {494, 495}, 1, 1},
                      WindowCase{"494_and_494_fill_1000_bytes", {494, 494}, 2, 0},
                      WindowCase{"994_enters_an_empty_window", {994}, 1, 0},
                      WindowCase{"a_blocked_message_holds_back_the_rest", {494, 495, 1}, 1, 2},
                      WindowCase{"empty_messages_stop_at_64", std::vector<std::size_t>(70, 0), 64, 6}),
    [](const auto& item) { return std::string(item.param.name); });

TEST_F(ConnectionPair, ReliableWindowRefillsInOrderWhenAcknowledged) {
    for (std::size_t length : {494u, 495u, 1u}) ASSERT_TRUE(queue_reliable(client, message_of(length)));
    ASSERT_TRUE(send(client, server, at(0ms)).has_value());
    EXPECT_EQ(server.last_reliable_id, 1u);
    ASSERT_TRUE(send(server, client, at(1ms)).has_value());
    ASSERT_EQ(client.in_flight.size(), 2u);
    EXPECT_EQ(client.in_flight[0].id, 2u);
    EXPECT_EQ(client.in_flight[0].bytes.size(), 495u);
    EXPECT_EQ(client.in_flight[1].id, 3u);
    EXPECT_TRUE(client.pending.empty());
}

TEST_F(ConnectionPair, ReliableMessagesOverTheLimitsAreNotQueued) {
    EXPECT_FALSE(queue_reliable(client, message_of(995)));
    EXPECT_TRUE(client.in_flight.empty());
    EXPECT_TRUE(client.pending.empty());

    ASSERT_TRUE(queue_reliable(client, message_of(994)));  // fills the window
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(queue_reliable(client, message_of(800)));
    ASSERT_EQ(pending_bytes(client), 32000u);
    EXPECT_FALSE(queue_reliable(client, message_of(769)));
    EXPECT_EQ(pending_bytes(client), 32000u);
    EXPECT_TRUE(queue_reliable(client, message_of(768)));
    EXPECT_EQ(pending_bytes(client), 32768u);
}

TEST_F(ConnectionPair, ReliableIdsComeRoundAfterTheLast) {
    client.next_reliable_id = 0xFFFFFFFF;
    ASSERT_TRUE(queue_reliable(client, bytes_of("a")));
    ASSERT_TRUE(queue_reliable(client, bytes_of("b")));
    EXPECT_EQ(client.in_flight[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(client.in_flight[1].id, 0u);
    server.last_reliable_id = 0xFFFFFFFE;
    std::optional<AcceptedPacket> accepted = send(client, server, at(0ms));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(texts_of(accepted->reliable), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(server.last_reliable_id, 0u);
}

struct AckCase {
    const char* name;
    uint32_t reliable_ack;
    std::vector<uint32_t> left;
};

void PrintTo(const AckCase& c, std::ostream* out) { *out << c.name; }

class ReliableAcks : public ConnectionPair, public ::testing::WithParamInterface<AckCase> {};

TEST_P(ReliableAcks, RemoveEveryMessageUpToTheAckAcrossTheWrap) {
    for (uint32_t id : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 1u}) server.in_flight.push_back({id, shared_bytes_of("x")});
    PacketHeader header{PacketKind::Data, PacketFlags::None, pair_connection_id, 1, 0, 0};
    ASSERT_TRUE(accept_packet(server, forge_datagram(client.keys.c2s, header, reliable_block(GetParam().reliable_ack, {})),
                              at(0ms))
                    .has_value());
    std::vector<uint32_t> left;
    for (const ReliableMessage& m : server.in_flight) left.push_back(m.id);
    EXPECT_EQ(left, GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Reliable, ReliableAcks,
    ::testing::Values(AckCase{"older_than_all", 0xFFFFFFFD, {0xFFFFFFFE, 0xFFFFFFFF, 0, 1}},
                      AckCase{"first", 0xFFFFFFFE, {0xFFFFFFFF, 0, 1}},
                      AckCase{"last_before_the_wrap", 0xFFFFFFFF, {0, 1}}, AckCase{"zero", 0, {1}},
                      AckCase{"all", 1, {}}, AckCase{"beyond_all", 1000, {}},
                      AckCase{"half_the_range_ahead_reads_as_old", 0x7FFFFFFD, {0xFFFFFFFE, 0xFFFFFFFF, 0, 1}},
                      AckCase{"just_under_half_the_range_ahead", 0x7FFFFFFC, {}}),
    [](const auto& item) { return std::string(item.param.name); });

struct DeliveryCase {
    const char* name;
    uint32_t last_reliable_id;
    std::vector<uint32_t> ids;
    std::vector<std::string> delivered;
    uint32_t last_after;
};

void PrintTo(const DeliveryCase& c, std::ostream* out) { *out << c.name; }

class ReliableDelivery : public ConnectionPair, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(ReliableDelivery, KeepsOnlyTheNextIdsInOrder) {
    server.last_reliable_id = GetParam().last_reliable_id;
    std::vector<ReliableMessage> messages;
    for (uint32_t id : GetParam().ids) messages.push_back({id, shared_bytes_of("m" + std::to_string(id))});
    PacketHeader header{PacketKind::Data, PacketFlags::None, pair_connection_id, 1, 0, 0};
    std::optional<AcceptedPacket> accepted =
        accept_packet(server, forge_datagram(client.keys.c2s, header, reliable_block(0, messages, "tail")), at(0ms));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(texts_of(accepted->reliable), GetParam().delivered);
    EXPECT_EQ(server.last_reliable_id, GetParam().last_after);
    EXPECT_EQ(accepted->unreliable, bytes_of("tail"));
}

INSTANTIATE_TEST_SUITE_P(
    Reliable, ReliableDelivery,
    ::testing::Values(DeliveryCase{"repeats_then_new", 5, {5, 6, 7}, {"m6", "m7"}, 7},
                      DeliveryCase{"after_a_gap_nothing", 5, {7, 8}, {}, 5},
                      DeliveryCase{"all_seen_before", 9, {7, 8, 9}, {}, 9},
                      DeliveryCase{"first_of_a_connection", 0, {1, 2}, {"m1", "m2"}, 2},
                      DeliveryCase{"none_in_the_packet", 3, {}, {}, 3}),
    [](const auto& item) { return std::string(item.param.name); });

TEST_F(ConnectionPair, MalformedReliableBlockDeliversNothingButKeepsWhatWasTaken) {
    std::vector<uint8_t> plain = reliable_block(0, {{1, shared_bytes_of("ok")}, {2, shared_bytes_of("cut")}});
    plain.resize(plain.size() - 1);  // the second message runs past the end
    PacketHeader header{PacketKind::Data, PacketFlags::None, pair_connection_id, 2, 0, 0};
    EXPECT_FALSE(accept_packet(server, forge_datagram(client.keys.c2s, header, plain), at(3ms)).has_value());
    EXPECT_EQ(server.last_reliable_id, 1u);
    EXPECT_EQ(server.in_sequence, 2u);
    EXPECT_EQ(server.lost, 1u);
    EXPECT_EQ(server.packets_received, 1u);

    // n = 1 but fewer than 6 bytes follow.
    header.sequence = 3;
    std::vector<uint8_t> short_block = {0, 0, 0, 0, 1, 2, 0, 0, 0, 0};
    EXPECT_FALSE(accept_packet(server, forge_datagram(client.keys.c2s, header, short_block), at(4ms)).has_value());
    EXPECT_EQ(server.in_sequence, 3u);
    EXPECT_EQ(server.last_reliable_id, 1u);
}

TEST_F(ConnectionPair, ReliableMessagesArriveOnceAndInOrderThroughLostPackets) {
    ASSERT_TRUE(queue_reliable(client, bytes_of("one")));
    seal(client, at(0ms));  // lost
    ASSERT_TRUE(queue_reliable(client, bytes_of("two")));
    seal(client, at(1ms));  // lost
    ASSERT_TRUE(queue_reliable(client, bytes_of("three")));
    std::vector<uint8_t> carries_all = seal(client, at(2ms));
    std::vector<uint8_t> keepalive = seal(client, at(110ms));

    std::optional<AcceptedPacket> accepted = accept_packet(server, carries_all, at(5ms));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(texts_of(accepted->reliable), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(server.lost, 2u);
    accepted = accept_packet(server, keepalive, at(115ms));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_TRUE(accepted->reliable.empty());
    EXPECT_EQ(accepted->ending(), PacketEnding::Nothing);

    ASSERT_TRUE(send(server, client, at(120ms)).has_value());
    EXPECT_TRUE(client.in_flight.empty());
    EXPECT_EQ(client.next_reliable_id, 4u);
}

}  // namespace
}  // namespace varlo
