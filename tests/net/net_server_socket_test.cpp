// The server socket against raw peers on 127.0.0.1: challenges, queries,
// admission and what arrives from attackers. Time moves only when the test
// says so.

#include "net/net_server.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/handshake.hpp"
#include "net/server_handshake.hpp"
#include "net/server_query.hpp"
#include "tests/net/raw_client.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bytes_of;
using test::RawPeer;
using test::text_of;

class NetServerSocket : public test::ServerOnLoopback {
protected:
    RawPeer attacker;
};

// A request of `size` raw bytes whose first word is `word`, padded after a
// space with `pad` bytes.
std::vector<uint8_t> padded_request(std::string_view text, std::size_t size, uint8_t pad) {
    std::vector<uint8_t> datagram = connectionless_packet(text);
    datagram.push_back(' ');
    datagram.resize(size, pad);
    return datagram;
}

TEST_F(NetServerSocket, StartsWithEverySlotFreeAndNothingPending) {
    EXPECT_EQ(net.slot_count(), 2u);
    EXPECT_FALSE(net.is_occupied(0));
    EXPECT_FALSE(net.is_occupied(1));
    EXPECT_FALSE(net.is_occupied(2));
    EXPECT_TRUE(net.info.empty());
    EXPECT_TRUE(net.pending_challenges.empty());
    EXPECT_EQ(net.version, "0.0.4-p17");
    EXPECT_EQ(net.simulator.latency, 0ns);
    EXPECT_EQ(net.simulator.loss, 0.0f);
}

TEST(ServerSimulatorSeed, MixesTheWallClockAndTheBoundPort) {
    const auto epoch = std::chrono::system_clock::time_point{};
    EXPECT_EQ(server_simulator_seed(epoch + 5ns, 27950), 0x1F49C0001ull ^ (27950ull << 17) ^ 5ull);
    EXPECT_EQ(server_simulator_seed(epoch - 5s, 1), 0x1F49C0001ull ^ (1ull << 17));
}

TEST_F(NetServerSocket, AChallengeIsAnsweredOnlyForARequestOfAHundredRawBytes) {
    std::vector<uint8_t> short_request = getchallenge_packet();
    short_request.pop_back();
    attacker.send(server_address(), short_request);
    // 43 bytes whose invalid padding decodes to more than 99 bytes of text.
    attacker.send(server_address(), padded_request("getchallenge", 43, 0xFF));
    (void)poll(start);
    EXPECT_TRUE(attacker.receive_waiting_now().empty());
    EXPECT_TRUE(net.pending_challenges.empty());

    attacker.send(server_address(), padded_request("getchallenge", 100, 0xFF));
    (void)poll(start);
    std::vector<std::vector<uint8_t>> answers = attacker.receive_waiting_now();
    ASSERT_EQ(answers.size(), 1u);
    std::vector<std::string> words = connectionless_words(answers[0]);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "challenge");
    const PendingChallenge& pending = net.pending_challenges.at(attacker.address());
    EXPECT_EQ(text_of(answers[0]),
              "challenge " + std::to_string(pending.challenge) + " " + hex_encode(pending.key_pair.public_key));
    EXPECT_LE(answers[0].size(), 86u);
    EXPECT_NE(pending.challenge, 0u);
    EXPECT_EQ(pending.created, start);
}

TEST_F(NetServerSocket, TenGetchallengesGetTenSmallAnswersOfOneChallenge) {
    for (int i = 0; i < 10; ++i) attacker.send(server_address(), getchallenge_packet());
    (void)poll(start);
    std::vector<std::vector<uint8_t>> answers = attacker.receive_waiting_now();
    ASSERT_EQ(answers.size(), 10u);
    for (const std::vector<uint8_t>& answer : answers) {
        EXPECT_EQ(answer, answers.front());
        EXPECT_LT(answer.size(), getchallenge_size);
    }
    EXPECT_EQ(net.pending_challenges.size(), 1u);
}

TEST_F(NetServerSocket, ARepeatedChallengeIsTheSameUntilFiveSecondsAfterTheFirst) {
    attacker.send(server_address(), getchallenge_packet());
    (void)poll(start);
    std::optional<std::vector<uint8_t>> first = attacker.receive();
    attacker.send(server_address(), getchallenge_packet());
    (void)poll(start + 1s);
    EXPECT_EQ(attacker.receive(), first);
    EXPECT_EQ(net.pending_challenges.at(attacker.address()).created, start);

    (void)poll(start + 4999ms);
    EXPECT_EQ(net.pending_challenges.size(), 1u);
    (void)poll(start + 5s);
    EXPECT_TRUE(net.pending_challenges.empty());
    attacker.send(server_address(), getchallenge_packet());
    (void)poll(start + 5s);
    std::optional<std::vector<uint8_t>> third = attacker.receive();
    ASSERT_TRUE(third && first);
    EXPECT_NE(connectionless_words(*third)[2], connectionless_words(*first)[2]);
}

TEST_F(NetServerSocket, AFullChallengeTableAnswersOnlyAddressesItHolds) {
    attacker.send(server_address(), getchallenge_packet());
    (void)poll(start);
    std::optional<std::vector<uint8_t>> held = attacker.receive();
    ASSERT_TRUE(held.has_value());
    for (uint16_t port = 1; net.pending_challenges.size() < max_pending_challenges; ++port) {
        const SocketAddress fake = SocketAddress::ipv4({127, 0, 0, 9}, port);
        net.pending_challenges.emplace(fake, PendingChallenge{fake, start, port, generate_keypair()});
    }
    RawPeer newcomer;
    newcomer.send(server_address(), getchallenge_packet());
    attacker.send(server_address(), getchallenge_packet());
    (void)poll(start + 1s);
    EXPECT_TRUE(newcomer.receive_waiting_now().empty());
    EXPECT_EQ(attacker.receive_waiting_now(), std::vector<std::vector<uint8_t>>{*held});
    EXPECT_EQ(net.pending_challenges.size(), max_pending_challenges);
}

TEST_F(NetServerSocket, AQueryIsAnsweredOnlyForSixHundredRawBytesWithANumber) {
    net.info = "hostname\\test\\mapname\\square";
    std::vector<uint8_t> short_query = getinfo_packet(1);
    short_query.pop_back();
    attacker.send(server_address(), short_query);
    attacker.send(server_address(), padded_request("getinfo 2", 300, 0xC0));
    attacker.send(server_address(), padded_request("getinfo", 600, ' '));
    attacker.send(server_address(), padded_request("getinfo x", 600, ' '));
    (void)poll(start);
    EXPECT_TRUE(attacker.receive_waiting_now().empty());

    attacker.send(server_address(), padded_request("getinfo +7", 600, ' '));
    attacker.send(server_address(), getinfo_packet(8));
    (void)poll(start);
    EXPECT_EQ(attacker.receive_waiting_now(),
              (std::vector<std::vector<uint8_t>>{info_packet(7, net.info), info_packet(8, net.info)}));
}

TEST(ServerRequests, TheLeastAnsweredSizesAreRawBytes) {
    EXPECT_EQ(least_answered_size("getchallenge"), 100u);
    EXPECT_EQ(least_answered_size("getinfo"), 600u);
    EXPECT_EQ(least_answered_size("connect"), 0u);
}

TEST_F(NetServerSocket, MessagesForTheClientAndUnknownWordsAreIgnored) {
    for (std::string_view text : {"challenge 1 00", "connected 0", "reject server is full", "info 1 x", "hello", ""}) {
        attacker.send_text(server_address(), text);
    }
    attacker.send(server_address(), std::vector<uint8_t>{7, 'x'});
    attacker.send(server_address(), std::vector<uint8_t>{});
    EXPECT_TRUE(poll(start).empty());
    EXPECT_TRUE(attacker.receive_waiting_now().empty());
    EXPECT_TRUE(net.pending_challenges.empty());
}

// The words of one "connect" and what the server must answer, with the
// checks that would fail after the first one made to fail too.
struct AdmissionCase {
    const char* name;
    bool ask_for_challenge;  // a challenge is pending for the sender
    std::string challenge;   // "<n>" stands for the pending number
    std::string version;
    std::string key;  // "<key>" stands for the sender's good key
    bool server_full;
    std::string answer;
};

void PrintTo(const AdmissionCase& c, std::ostream* out) { *out << c.name; }

const std::string zero_key(64, '0');
const std::string short_key(62, 'a');

class Admission : public NetServerSocket, public testing::WithParamInterface<AdmissionCase> {};

TEST_P(Admission, TheFirstFailingCheckIsAnswered) {
    const AdmissionCase& c = GetParam();
    uint32_t number = 0;
    if (c.ask_for_challenge) {
        std::optional<std::pair<uint32_t, Key32>> challenge = get_challenge(attacker, start);
        ASSERT_TRUE(challenge.has_value());
        number = challenge->first;
    }
    if (c.server_full) {
        RawPeer first;
        RawPeer second;
        ASSERT_EQ(connect(first, start), 0u);
        ASSERT_EQ(connect(second, start), 1u);
    }
    auto fill = [&](std::string word) {
        if (word == "<n>") return std::to_string(number);
        if (word == "<n+1>") return std::to_string(number + 1);
        if (word == "<key>") return hex_encode(attacker.keys.public_key);
        return word;
    };
    std::string text = "connect";
    for (const std::string& word : {fill(c.challenge), c.version, fill(c.key), std::string("-"), std::string("bob")}) {
        if (word.empty()) break;  // the words after a missing one are missing too
        text += " " + word;
    }
    // Padded to the answer's size, which a shorter request would not get.
    text.resize(std::max(text.size(), c.answer.size()), ' ');
    attacker.send_text(server_address(), text);
    std::vector<ServerEvent> events = poll(start);
    EXPECT_EQ(attacker.receive_waiting_now(), std::vector<std::vector<uint8_t>>{connectionless_packet(c.answer)});
    const bool accepted = c.answer.starts_with("connected");
    EXPECT_EQ(events.size(), accepted ? 1u : 0u);
    // A refused connect leaves the challenge for another try.
    EXPECT_EQ(net.pending_challenges.contains(attacker.address()), c.ask_for_challenge && !accepted);
}

INSTANTIATE_TEST_SUITE_P(
    InCheckOrder, Admission,
    testing::Values(
        AdmissionCase{"no_challenge", false, "1", "0.0.4-p16", short_key, true,
                      "reject no challenge, ask for one first"},
        AdmissionCase{"other_number", true, "<n+1>", "0.0.4-p16", short_key, true, "reject wrong challenge"},
        AdmissionCase{"number_out_of_range", true, "4294967296", "0.0.4-p17", "<key>", false, "reject wrong challenge"},
        AdmissionCase{"number_not_a_number", true, "abc", "0.0.4-p17", "<key>", false, "reject wrong challenge"},
        AdmissionCase{"number_missing", true, "", "", "", false, "reject wrong challenge"},
        AdmissionCase{"other_version", true, "<n>", "0.0.4-p16", short_key, true,
                      "reject server runs version 0.0.4-p17"},
        AdmissionCase{"version_missing", true, "<n>", "", "", false, "reject server runs version 0.0.4-p17"},
        AdmissionCase{"key_too_short", true, "<n>", "0.0.4-p17", short_key, true, "reject bad encryption key"},
        AdmissionCase{"key_of_small_order", true, "<n>", "0.0.4-p17", zero_key, true, "reject bad encryption key"},
        AdmissionCase{"key_missing", true, "<n>", "0.0.4-p17", "", false, "reject bad encryption key"},
        AdmissionCase{"no_free_slot", true, "<n>", "0.0.4-p17", "<key>", true, "reject server is full"},
        AdmissionCase{"accepted", true, "<n>", "0.0.4-p17", "<key>", false, "connected 0"}),
    [](const testing::TestParamInfo<AdmissionCase>& item) { return std::string(item.param.name); });

TEST_F(NetServerSocket, ATableWithoutSlotsIsAlwaysFull) {
    net = make_server(0);
    std::optional<std::pair<uint32_t, Key32>> challenge = get_challenge(attacker, start);
    ASSERT_TRUE(challenge.has_value());
    attacker.send(server_address(), connect_packet({challenge->first, std::string(version_tag),
                                                    attacker.keys.public_key, std::nullopt, "bob"}));
    EXPECT_TRUE(poll(start).empty());
    EXPECT_EQ(attacker.receive(), connectionless_packet("reject server is full"));
}

// Every answer of the server to a connectionless request, with the smallest
// request (raw bytes, byte 0 included) that gets it. The least sizes of
// "getchallenge" and "getinfo" lie above their largest answers; every other
// request is answered from the size of its answer on, and one byte less gets
// silence. A request whose shortest form is already larger than its answer
// (one that holds a key) is answered at that shortest form.
struct ReplySizeCase {
    const char* name;
    std::string request;  // "<key>" stands for the sender's good key
    bool pending;         // the sender holds challenge 7
    std::size_t slots;
    std::string answer;  // "<challenge>" stands for the pending challenge's text
    std::size_t smallest_answered;
};

void PrintTo(const ReplySizeCase& c, std::ostream* out) { *out << c.name; }

class ReplySizes : public NetServerSocket, public testing::WithParamInterface<ReplySizeCase> {
protected:
    std::string fill(std::string text) const {
        if (const std::size_t at = text.find("<key>"); at != std::string::npos) {
            text.replace(at, 5, hex_encode(attacker.keys.public_key));
        }
        return text;
    }
};

TEST_P(ReplySizes, NoAnswerIsLargerThanItsRequest) {
    const ReplySizeCase& c = GetParam();
    net = make_server(c.slots);
    net.info = std::string(560, 'i');  // the longest info string the host stores
    const std::vector<uint8_t> shortest = connectionless_packet(fill(c.request));
    ASSERT_LE(shortest.size(), c.smallest_answered);
    auto hold_challenge = [&] {
        net.pending_challenges.clear();
        if (c.pending) {
            net.pending_challenges.emplace(attacker.address(),
                                           PendingChallenge{attacker.address(), start, 7, generate_keypair()});
        }
    };
    auto padded = [&](std::size_t size) {
        std::vector<uint8_t> datagram = shortest;
        datagram.resize(size, ' ');
        return datagram;
    };

    if (shortest.size() < c.smallest_answered) {
        hold_challenge();
        attacker.send(server_address(), padded(c.smallest_answered - 1));
        EXPECT_TRUE(poll(start).empty());
        EXPECT_TRUE(attacker.receive_waiting_now().empty()) << "one byte short of " << c.smallest_answered;
    }
    hold_challenge();
    attacker.send(server_address(), padded(c.smallest_answered));
    (void)poll(start);
    std::vector<std::vector<uint8_t>> answers = attacker.receive_waiting_now();
    ASSERT_EQ(answers.size(), 1u);
    std::string expected = c.answer;
    if (expected == "<challenge>") {
        const PendingChallenge& pending = net.pending_challenges.at(attacker.address());
        expected = "challenge " + std::to_string(pending.challenge) + " " + hex_encode(pending.key_pair.public_key);
    }
    EXPECT_EQ(text_of(answers[0]), expected);
    EXPECT_LE(answers[0].size(), c.smallest_answered);
}

INSTANTIATE_TEST_SUITE_P(
    EveryAnswer, ReplySizes,
    testing::Values(
        ReplySizeCase{"challenge", "getchallenge", false, 2, "<challenge>", 100},
        ReplySizeCase{"info", "getinfo 5", false, 2, "info 5 " + std::string(560, 'i'), 600},
        ReplySizeCase{"no_challenge", "connect", false, 2, "reject no challenge, ask for one first", 39},
        ReplySizeCase{"wrong_challenge", "connect", true, 2, "reject wrong challenge", 23},
        ReplySizeCase{"wrong_version", "connect 7", true, 2, "reject server runs version 0.0.4-p17", 37},
        ReplySizeCase{"bad_key", "connect 7 0.0.4-p17", true, 2, "reject bad encryption key", 26},
        ReplySizeCase{"server_full", "connect 7 0.0.4-p17 <key>", true, 0, "reject server is full", 85},
        ReplySizeCase{"connected", "connect 7 0.0.4-p17 <key>", true, 2, "connected 0", 85}),
    [](const testing::TestParamInfo<ReplySizeCase>& row) { return std::string(row.param.name); });

struct ConnectWordsCase {
    const char* name;
    std::string after_key;  // words 4 and on
    std::optional<std::string> ticket;
    std::string player;
};

void PrintTo(const ConnectWordsCase& c, std::ostream* out) { *out << c.name; }

class ConnectWords : public NetServerSocket, public testing::WithParamInterface<ConnectWordsCase> {};

TEST_P(ConnectWords, GiveTheNameAndTheTicket) {
    std::optional<std::pair<uint32_t, Key32>> challenge = get_challenge(attacker, start);
    ASSERT_TRUE(challenge.has_value());
    attacker.send_text(server_address(), "connect " + std::to_string(challenge->first) + " 0.0.4-p17 " +
                                             hex_encode(attacker.keys.public_key) + GetParam().after_key);
    std::vector<ServerEvent> events = poll(start + 2ms);
    EXPECT_EQ(events, (std::vector<ServerEvent>{
                          ServerEvent::Connected{0, GetParam().player, GetParam().ticket, attacker.keys.public_key}}));
    EXPECT_EQ(attacker.receive(), connected_packet(0));
    ASSERT_TRUE(net.is_occupied(0));
    const Connection& connection = *net.connections[0];
    EXPECT_EQ(connection.connection_id, challenge->first);
    EXPECT_EQ(connection.peer, attacker.address());
    EXPECT_EQ(connection.last_heard, start + 2ms);
    EXPECT_TRUE(net.pending_challenges.empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, ConnectWords,
                         testing::Values(ConnectWordsCase{"two_name_words", " - big   bob", std::nullopt, "big bob"},
                                         ConnectWordsCase{"no_name", " -", std::nullopt, "player"},
                                         ConnectWordsCase{"no_ticket_word", "", std::nullopt, "player"},
                                         ConnectWordsCase{"ticket_as_sent", " 00AAbb alice", "00AAbb", "alice"},
                                         ConnectWordsCase{"ticket_not_examined", " not-hex alice", "not-hex", "alice"}),
                         [](const testing::TestParamInfo<ConnectWordsCase>& item) {
                             return std::string(item.param.name);
                         });

TEST_F(NetServerSocket, ARepeatedConnectIsAnsweredConnectedAgainAndMakesNothingNew) {
    std::optional<std::pair<uint32_t, Key32>> challenge = get_challenge(attacker, start);
    ASSERT_TRUE(challenge.has_value());
    const std::vector<uint8_t> request =
        connect_packet({challenge->first, std::string(version_tag), attacker.keys.public_key, std::nullopt, "bob"});
    attacker.send(server_address(), request);
    attacker.send(server_address(), request);
    std::vector<ServerEvent> events = poll(start);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(attacker.receive_waiting_now(),
              (std::vector<std::vector<uint8_t>>{connected_packet(0), connected_packet(0)}));
    EXPECT_TRUE(net.is_occupied(0));
    EXPECT_FALSE(net.is_occupied(1));
    const Connection before = *net.connections[0];

    // Still within the window: the same answer, the same connection. (The
    // server's keepalives come too by then: only connectionless packets,
    // which begin with a zero byte, are compared.)
    const auto connectionless = [&] {
        std::vector<std::vector<uint8_t>> got = attacker.receive_waiting_now();
        std::erase_if(got, [](const std::vector<uint8_t>& datagram) { return datagram.empty() || datagram[0] != 0; });
        return got;
    };
    attacker.send(server_address(), request);
    EXPECT_TRUE(poll(start + repeated_connect_window).empty());
    EXPECT_EQ(connectionless(), std::vector<std::vector<uint8_t>>{connected_packet(0)});
    EXPECT_EQ(net.connections[0]->keys.s2c, before.keys.s2c);
    EXPECT_EQ(net.connections[0]->connection_id, before.connection_id);

    // Past it, the challenge is used up as before.
    attacker.send(server_address(), request);
    EXPECT_TRUE(poll(start + repeated_connect_window + 1ms).empty());
    EXPECT_EQ(connectionless(),
              std::vector<std::vector<uint8_t>>{connectionless_packet("reject no challenge, ask for one first")});
    EXPECT_FALSE(net.is_occupied(1));
}

TEST_F(NetServerSocket, AConnectThatOnlyLooksLikeTheFirstIsRefused) {
    std::optional<std::pair<uint32_t, Key32>> challenge = get_challenge(attacker, start);
    ASSERT_TRUE(challenge.has_value());
    attacker.send(server_address(), connect_packet({challenge->first, std::string(version_tag),
                                                    attacker.keys.public_key, std::nullopt, "bob"}));
    ASSERT_EQ(poll(start).size(), 1u);
    ASSERT_EQ(attacker.receive_waiting_now(), std::vector<std::vector<uint8_t>>{connected_packet(0)});
    const KeyPair other_key = generate_keypair();
    RawPeer elsewhere;
    for (const auto& [peer, request] :
         {std::pair{&attacker, connect_packet({challenge->first, std::string(version_tag), other_key.public_key,
                                                std::nullopt, "bob"})},
          std::pair{&attacker, connect_packet({challenge->first + 1, std::string(version_tag),
                                                attacker.keys.public_key, std::nullopt, "bob"})},
          std::pair{&elsewhere, connect_packet({challenge->first, std::string(version_tag),
                                                 attacker.keys.public_key, std::nullopt, "bob"})}}) {
        peer->send(server_address(), request);
        EXPECT_TRUE(poll(start + 1ms).empty());
        EXPECT_EQ(peer->receive_waiting_now(),
                  std::vector<std::vector<uint8_t>>{connectionless_packet("reject no challenge, ask for one first")});
    }
    EXPECT_FALSE(net.is_occupied(1));
}

TEST_F(NetServerSocket, AReconnectReplacesItsSlotEvenWhenEveryOtherIsTaken) {
    RawPeer other;
    ASSERT_EQ(connect(attacker, start), 0u);
    ASSERT_EQ(connect(other, start), 1u);
    std::optional<std::pair<uint32_t, Key32>> challenge = get_challenge(attacker, start + 1s);
    ASSERT_TRUE(challenge.has_value());
    const KeyPair fresh = generate_keypair();
    attacker.send(server_address(), connect_packet({challenge->first, std::string(version_tag), fresh.public_key,
                                                    std::nullopt, "bob again"}));
    std::vector<ServerEvent> events = poll(start + 1s);
    EXPECT_EQ(events,
              (std::vector<ServerEvent>{ServerEvent::Disconnected{0, "reconnected"},
                                        ServerEvent::Connected{0, "bob again", std::nullopt, fresh.public_key}}));
    EXPECT_EQ(attacker.receive_connectionless(), connected_packet(0));
    EXPECT_EQ(net.connections[0]->connection_id, challenge->first);
    EXPECT_TRUE(net.is_occupied(1));
}

TEST_F(NetServerSocket, AReconnectTakesTheLowestFreeSlot) {
    net = make_server(3);
    RawPeer first;
    ASSERT_EQ(connect(first, start), 0u);
    ASSERT_EQ(connect(attacker, start), 1u);
    first.send(server_address(), first.seal(start, "bye", PacketFlags::Disconnect));
    EXPECT_EQ(poll(start), (std::vector<ServerEvent>{ServerEvent::Disconnected{0, "left"}}));

    std::optional<std::pair<uint32_t, Key32>> challenge = get_challenge(attacker, start);
    ASSERT_TRUE(challenge.has_value());
    attacker.send(server_address(), connect_packet({challenge->first, std::string(version_tag),
                                                    attacker.keys.public_key, std::nullopt, "bob"}));
    std::vector<ServerEvent> events = poll(start);
    EXPECT_EQ(events,
              (std::vector<ServerEvent>{ServerEvent::Disconnected{1, "reconnected"},
                                        ServerEvent::Connected{0, "bob", std::nullopt, attacker.keys.public_key}}));
    EXPECT_EQ(attacker.receive(), connected_packet(0));
    EXPECT_FALSE(net.is_occupied(1));
}

TEST_F(NetServerSocket, DataPacketsDeliverTheirMessagesThenTheirPart) {
    ASSERT_EQ(connect(attacker, start), 0u);
    ASSERT_TRUE(queue_reliable(*attacker.connection, bytes_of("say one")));
    ASSERT_TRUE(queue_reliable(*attacker.connection, bytes_of("say two")));
    attacker.send(server_address(), attacker.seal(start, "input"));
    attacker.send(server_address(), attacker.seal(start, "", PacketFlags::Voice));
    attacker.send(server_address(), attacker.seal(start, ""));
    attacker.send(server_address(), attacker.seal(start, "opus", PacketFlags::Voice));
    EXPECT_EQ(poll(start + 1ms),
              (std::vector<ServerEvent>{ServerEvent::Reliable{0, bytes_of("say one")},
                                        ServerEvent::Reliable{0, bytes_of("say two")},
                                        ServerEvent::Unreliable{0, bytes_of("input")}, ServerEvent::Voice{0, {}},
                                        ServerEvent::Voice{0, bytes_of("opus")}}));
    EXPECT_EQ(net.connections[0]->packets_received, 4u);
    EXPECT_EQ(net.connections[0]->last_heard, start + 1ms);
}

// Handed-back events lend their bytes to the next packets opened: what the
// next polls deliver is still exactly what was sent, longer or shorter than
// the bytes before, and a forged packet in between takes nothing with it.
TEST_F(NetServerSocket, PacketsOpenedIntoHandedBackBuffersDeliverExactlyWhatWasSent) {
    ASSERT_EQ(connect(attacker, start), 0u);
    const std::string long_part(900, 'x');
    ASSERT_TRUE(queue_reliable(*attacker.connection, bytes_of("say a rather long first message")));
    attacker.send(server_address(), attacker.seal(start, long_part));
    attacker.send(server_address(), attacker.seal(start, "opus", PacketFlags::Voice));
    std::vector<ServerEvent> first = poll(start);
    ASSERT_EQ(first, (std::vector<ServerEvent>{ServerEvent::Reliable{0, bytes_of("say a rather long first message")},
                                               ServerEvent::Unreliable{0, bytes_of(long_part)},
                                               ServerEvent::Voice{0, bytes_of("opus")}}));
    reuse_event_list(net, std::move(first));
    EXPECT_FALSE(net.spare_buffers.empty());

    std::vector<uint8_t> forged = attacker.seal(start, "forged");
    forged.back() ^= 1;
    attacker.send(server_address(), forged);
    ASSERT_TRUE(queue_reliable(*attacker.connection, bytes_of("say two")));
    attacker.send(server_address(), attacker.seal(start, "in"));
    attacker.send(server_address(), attacker.seal(start, ""));
    attacker.send(server_address(), attacker.seal(start, std::string(1200, 'y')));
    std::vector<ServerEvent> second = poll(start);
    EXPECT_EQ(second, (std::vector<ServerEvent>{ServerEvent::Reliable{0, bytes_of("say two")},
                                                ServerEvent::Unreliable{0, bytes_of("in")},
                                                ServerEvent::Unreliable{0, bytes_of(std::string(1200, 'y'))}}));
    reuse_event_list(net, std::move(second));
    attacker.send(server_address(), attacker.seal(start, "z"));
    EXPECT_EQ(poll(start), (std::vector<ServerEvent>{ServerEvent::Unreliable{0, bytes_of("z")}}));
}

TEST_F(NetServerSocket, ADisconnectPacketFreesTheSlotWithTheOneReasonLeft) {
    ASSERT_EQ(connect(attacker, start), 0u);
    ASSERT_TRUE(queue_reliable(*attacker.connection, bytes_of("say bye")));
    attacker.send(server_address(), attacker.seal(start, "whatever I say", PacketFlags::Disconnect));
    EXPECT_EQ(poll(start), (std::vector<ServerEvent>{ServerEvent::Reliable{0, bytes_of("say bye")},
                                                     ServerEvent::Disconnected{0, "left"}}));
    EXPECT_FALSE(net.is_occupied(0));
}

TEST_F(NetServerSocket, ForgedReplayedAndStrayPacketsChangeNothing) {
    ASSERT_EQ(connect(attacker, start), 0u);
    const std::vector<uint8_t> genuine = attacker.seal(start, "genuine");
    attacker.send(server_address(), genuine);
    ASSERT_EQ(poll(start), (std::vector<ServerEvent>{ServerEvent::Unreliable{0, bytes_of("genuine")}}));
    const Connection before = *net.connections[0];

    attacker.send(server_address(), genuine);  // replayed
    std::vector<uint8_t> forged = attacker.seal(start, "forged");
    forged[20] ^= 1;
    attacker.send(server_address(), forged);
    std::vector<uint8_t> other_id = attacker.seal(start, "other id");
    other_id[2] ^= 1;
    attacker.send(server_address(), other_id);
    attacker.send(server_address(), std::vector<uint8_t>(genuine.begin(), genuine.begin() + 15));
    RawPeer stranger;
    stranger.send(server_address(), attacker.seal(start, "from elsewhere"));
    EXPECT_TRUE(poll(start + 1s).empty());
    const Connection& after = *net.connections[0];
    EXPECT_EQ(after.packets_received, before.packets_received);
    EXPECT_EQ(after.in_sequence, before.in_sequence);
    EXPECT_EQ(after.last_heard, before.last_heard);
    EXPECT_EQ(after.lost, 0u);
}

TEST_F(NetServerSocket, AnOverlongDatagramIsNotTakenAndThoseBehindItAreRead) {
    ASSERT_EQ(connect(attacker, start), 0u);
    attacker.send(server_address(), std::vector<uint8_t>(3000, 1));
    attacker.send(server_address(), attacker.seal(start, "behind"));
    EXPECT_EQ(poll(start), (std::vector<ServerEvent>{ServerEvent::Unreliable{0, bytes_of("behind")}}));
}

TEST_F(NetServerSocket, QuietClientsGetKeepalivesAndSilentOnesTimeOut) {
    ASSERT_EQ(connect(attacker, start), 0u);
    EXPECT_TRUE(poll(start + 100ms).empty());
    EXPECT_TRUE(attacker.receive_waiting_now().empty());
    EXPECT_TRUE(poll(start + 101ms).empty());
    std::optional<AcceptedPacket> keepalive = attacker.receive_packet(start + 101ms);
    ASSERT_TRUE(keepalive.has_value());
    EXPECT_EQ(keepalive->ending(), PacketEnding::Nothing);
    EXPECT_TRUE(poll(start + 150ms).empty());
    EXPECT_TRUE(attacker.receive_waiting_now().empty());

    EXPECT_TRUE(poll(start + 10s).empty());
    EXPECT_TRUE(net.is_occupied(0));
    (void)attacker.receive_waiting_now();
    EXPECT_EQ(poll(start + 10s + 1ms), (std::vector<ServerEvent>{ServerEvent::Disconnected{0, "timed out"}}));
    EXPECT_FALSE(net.is_occupied(0));
    EXPECT_TRUE(attacker.receive_waiting_now().empty());
}

TEST_F(NetServerSocket, AConnectionOutOfSequenceNumbersIsEndedByThePoll) {
    ASSERT_EQ(connect(attacker, start), 0u);
    net.connections[0]->out_sequence = last_ordinary_sequence;
    attacker.connection->in_sequence = last_ordinary_sequence;
    EXPECT_EQ(poll(start),
              (std::vector<ServerEvent>{ServerEvent::Disconnected{0, std::string(sequence_exhausted_reason)}}));
    EXPECT_FALSE(net.is_occupied(0));
    std::optional<AcceptedPacket> goodbye = attacker.receive_packet(start);
    ASSERT_TRUE(goodbye.has_value());
    EXPECT_EQ(goodbye->ending(), PacketEnding::Disconnect);
    EXPECT_EQ(goodbye->unreliable, bytes_of(sequence_exhausted_reason));
}

TEST_F(NetServerSocket, SendConnectionlessPutsByteZeroBeforeTheText) {
    send_connectionless(net.socket, attacker.address(), "print hi");
    EXPECT_EQ(attacker.receive(), connectionless_packet("print hi"));
}

// Port 0 lets the system pick; a port already taken is refused with the
// system's text.
TEST(BindServerSocket, BindsTheAnyAddressAndRefusesATakenPort) {
    Result<NetServer> first = bind_server_socket(0, 3, "v");
    ASSERT_TRUE(first) << first.error();
    Result<SocketAddress> bound = first->socket.local_address();
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_EQ(*bound, SocketAddress::any(SocketAddress::Family::IPv4, bound->port));
    EXPECT_NE(bound->port, 0);
    EXPECT_EQ(first->slot_count(), 3u);
    EXPECT_EQ(first->version, "v");

    Result<NetServer> second = bind_server_socket(bound->port, 3, "v");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Address already in use");
}

}  // namespace
}  // namespace varlo
