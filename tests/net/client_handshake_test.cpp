/*
 * Drives the client's side of the connection handshake with made-up times and message texts,
 * without a socket. Polls go to handshake_request_step, which answers what to send next, and the
 * server's messages go to handle_handshake_message; both work on the one ClientHandshake of the
 * fixture, so each test is a sequence of steps on shared state. The normal path is getchallenge, a
 * challenge that is held, connect, and then connected, which yields the session keys. Around that
 * path the tests pin the spacing and number of requests and which messages are ignored or end the
 * attempt.
 */
#include "net/client_handshake.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/handshake.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

class ClientHandshakeTest : public testing::Test {
protected:
    KeyPair client_keys = generate_keypair();
    KeyPair server_keys = generate_keypair();
    ClientHandshake handshake;
    // Well clear of the clock's zero point, so a test can also step back in time.
    Instant start = Instant{} + 1000s;

    // Wraps the text as a connectionless packet, the form in which the handshake takes its
    // messages.
    HandshakeOutcome receive(std::string_view text) {
        return handle_handshake_message(handshake, client_keys, connectionless_packet(text));
    }

    std::string challenge_text(uint32_t number) const {
        return "challenge " + std::to_string(number) + " " + hex_encode(server_keys.public_key);
    }

    // Sends the first request and takes a challenge, as a server would.
    void hold(uint32_t number) {
        // A failed ASSERT leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well. Afterwards the challenge is held and no connect
        // has been sent yet.
        ASSERT_EQ(handshake_request_step(handshake, start), HandshakeRequest::SendGetchallenge);
        ASSERT_TRUE(std::holds_alternative<std::monostate>(receive(challenge_text(number))));
        ASSERT_TRUE(handshake.held_challenge.has_value());
    }
};

// An empty outcome means that the caller has nothing to act on: the handshake neither succeeded
// nor failed.
bool waits(const HandshakeOutcome& outcome) { return std::holds_alternative<std::monostate>(outcome); }

// The placeholder for other outcomes makes a wrong result show up as a readable mismatch of
// strings.
std::string failure_of(const HandshakeOutcome& outcome) {
    const auto* failed = std::get_if<HandshakeFailed>(&outcome);
    return failed ? failed->reason : "(no failure)";
}

TEST_F(ClientHandshakeTest, FirstRequestIsGetchallengeAtOnce) {
    EXPECT_EQ(handshake_request_step(handshake, start), HandshakeRequest::SendGetchallenge);
    EXPECT_EQ(handshake.tries, 1u);
    EXPECT_EQ(handshake.last_try, start);
}

TEST_F(ClientHandshakeTest, RequestsAreAtLeastHalfASecondApart) {
    ASSERT_EQ(handshake_request_step(handshake, start), HandshakeRequest::SendGetchallenge);
    // The limit is inclusive: 499 ms after the last request still waits and 500 ms sends. A poll
    // dated before the last request waits too, and waiting does not count as a try.
    EXPECT_EQ(handshake_request_step(handshake, start + 499ms), HandshakeRequest::Wait);
    EXPECT_EQ(handshake_request_step(handshake, start - 1s), HandshakeRequest::Wait);
    EXPECT_EQ(handshake.tries, 1u);
    EXPECT_EQ(handshake_request_step(handshake, start + 500ms), HandshakeRequest::SendGetchallenge);
    EXPECT_EQ(handshake.tries, 2u);
}

TEST_F(ClientHandshakeTest, AServerThatNeverAnswersGetsExactlyTenRequests) {
    int sent = 0;
    std::optional<Instant> gave_up;
    // The polls come five times as often as requests are allowed, so the count depends on the
    // spacing rule and not on the poll rate. The 8 s limit only ends the loop if the client fails
    // to give up.
    for (Instant now = start; now < start + 8s && !gave_up; now += 100ms) {
        HandshakeRequest request = handshake_request_step(handshake, now);
        if (request == HandshakeRequest::SendGetchallenge) ++sent;
        if (request == HandshakeRequest::GiveUp) gave_up = now;
        // Without a challenge there is nothing to connect with.
        EXPECT_NE(request, HandshakeRequest::SendConnect);
    }
    EXPECT_EQ(sent, 10);
    // The tenth went at 4.5 s; the first poll 0.5 s after it gives up.
    EXPECT_EQ(gave_up, start + 5s);
}

TEST_F(ClientHandshakeTest, AChallengeIsHeldAndConnectGoesInTheSamePoll) {
    ASSERT_EQ(handshake_request_step(handshake, start), HandshakeRequest::SendGetchallenge);
    EXPECT_TRUE(waits(receive(challenge_text(42))));
    ASSERT_TRUE(handshake.held_challenge.has_value());
    EXPECT_EQ(handshake.held_challenge->number, 42u);
    EXPECT_EQ(handshake.held_challenge->server_key, server_keys.public_key);
    // Taking the challenge clears both the counter and the time of the last request. That is why
    // connect can go 10 ms after getchallenge instead of waiting out the half second.
    EXPECT_EQ(handshake.tries, 0u);
    EXPECT_FALSE(handshake.last_try.has_value());
    EXPECT_EQ(handshake_request_step(handshake, start + 10ms), HandshakeRequest::SendConnect);
}

TEST_F(ClientHandshakeTest, AHeldChallengeGetsTenConnectsOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(hold(42));
    int connects = 0;
    HandshakeRequest request = HandshakeRequest::Wait;
    // Polls at 0, 0.5 and so on up to 4.5 s send ten connects, and the eleventh, at 5 s, gives up.
    // The getchallenge sent by hold() does not use up one of the ten.
    for (int poll = 0; poll < 11; ++poll) {
        request = handshake_request_step(handshake, start + poll * 500ms);
        if (request == HandshakeRequest::SendConnect) ++connects;
    }
    EXPECT_EQ(connects, 10);
    EXPECT_EQ(request, HandshakeRequest::GiveUp);
}

struct BadChallengeCase {
    const char* name;
    // Starts with its own space, so that the empty case yields the bare word "challenge".
    std::string words;  // after "challenge"
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the raw bytes.
void PrintTo(const BadChallengeCase& c, std::ostream* out) { *out << c.name; }

class BadChallenges : public ClientHandshakeTest, public testing::WithParamInterface<BadChallengeCase> {};

// A malformed challenge still clears the counter and the last time, so the next getchallenge goes
// out 1 ms later and not after half a second.
TEST_P(BadChallenges, HoldNothingButResetTheCounter) {
    ASSERT_EQ(handshake_request_step(handshake, start), HandshakeRequest::SendGetchallenge);
    EXPECT_TRUE(waits(receive("challenge" + GetParam().words)));
    EXPECT_FALSE(handshake.held_challenge.has_value());
    EXPECT_EQ(handshake.tries, 0u);
    EXPECT_EQ(handshake_request_step(handshake, start + 1ms), HandshakeRequest::SendGetchallenge);
}

// Well formed by itself, so each row that uses it is refused for its own defect alone: a digit too
// few or too many, a letter outside hex, a sign, or 4294967296, which is 2^32 and one more than 32
// bits hold.
const std::string good_key(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, BadChallenges,
    testing::Values(BadChallengeCase{"key_of_63_digits", " 42 " + good_key.substr(1)},
                    BadChallengeCase{"key_of_65_digits", " 42 " + good_key + "a"},
                    BadChallengeCase{"key_not_hex", " 42 " + good_key.substr(1) + "x"},
                    BadChallengeCase{"minus_sign", " -42 " + good_key},
                    BadChallengeCase{"number_too_large", " 4294967296 " + good_key},
                    BadChallengeCase{"no_key", " 42"},
                    BadChallengeCase{"no_words", ""}),
    [](const testing::TestParamInfo<BadChallengeCase>& item) { return std::string(item.param.name); });

// A plus sign is accepted where the table above refuses a minus.
TEST_F(ClientHandshakeTest, APlusSignedNumberIsHeld) {
    EXPECT_TRUE(waits(receive("challenge +42 " + hex_encode(server_keys.public_key))));
    ASSERT_TRUE(handshake.held_challenge.has_value());
    EXPECT_EQ(handshake.held_challenge->number, 42u);
}

TEST_F(ClientHandshakeTest, WordsAfterTheKeyAreIgnored) {
    // Leading blanks, a tab and a doubled space check that the message is split into words and not
    // matched at fixed positions.
    EXPECT_TRUE(waits(receive(" \tchallenge  7 " + hex_encode(server_keys.public_key) + " more words")));
    ASSERT_TRUE(handshake.held_challenge.has_value());
    EXPECT_EQ(handshake.held_challenge->number, 7u);
}

TEST_F(ClientHandshakeTest, ASecondChallengeIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(hold(42));
    ASSERT_EQ(handshake_request_step(handshake, start + 1ms), HandshakeRequest::SendConnect);
    KeyPair other = generate_keypair();
    EXPECT_TRUE(waits(receive("challenge 43 " + hex_encode(other.public_key))));
    EXPECT_EQ(handshake.held_challenge->number, 42u);
    EXPECT_EQ(handshake.held_challenge->server_key, server_keys.public_key);
    // The second challenge must not reset the counter or the time either. If it did, the poll
    // below, 1 ms after the connect, would send another one instead of waiting.
    EXPECT_EQ(handshake.tries, 1u);
    EXPECT_EQ(handshake_request_step(handshake, start + 2ms), HandshakeRequest::Wait);
}

TEST_F(ClientHandshakeTest, ConnectedOpensTheConnectionWithTheServersKeys) {
    ASSERT_NO_FATAL_FAILURE(hold(42));
    HandshakeOutcome outcome = receive("connected 3");
    const auto* connected = std::get_if<HandshakeConnected>(&outcome);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->client_number, 3u);
    // The challenge number becomes the connection's id.
    EXPECT_EQ(connected->connection_id, 42u);
    // The server's end derives the keys from its own secret and the client's public key. The
    // public keys are passed as client first, then server, on both ends; equal c2s and s2c show
    // that the two ends can read each other.
    std::optional<SessionKeys> server_side = agree_session_keys(server_keys.secret, client_keys.public_key,
                                                                client_keys.public_key, server_keys.public_key);
    ASSERT_TRUE(server_side.has_value());
    EXPECT_EQ(connected->keys.c2s, server_side->c2s);
    EXPECT_EQ(connected->keys.s2c, server_side->s2c);
}

TEST_F(ClientHandshakeTest, ConnectedReadsTheClientNumberAs64Bits) {
    ASSERT_NO_FATAL_FAILURE(hold(42));
    // This is 2^64 - 1, the largest value that fits; one more is refused in
    // ConnectedWithoutANumberIsIgnored.
    HandshakeOutcome outcome = receive("connected +18446744073709551615");
    ASSERT_TRUE(std::holds_alternative<HandshakeConnected>(outcome));
    EXPECT_EQ(std::get<HandshakeConnected>(outcome).client_number, 18446744073709551615u);
}

// Unlike a malformed challenge, a connected that comes too early leaves the counter and the time
// alone, so the getchallenge retries keep their rhythm.
TEST_F(ClientHandshakeTest, ConnectedBeforeAChallengeIsIgnored) {
    ASSERT_EQ(handshake_request_step(handshake, start), HandshakeRequest::SendGetchallenge);
    EXPECT_TRUE(waits(receive("connected 3")));
    EXPECT_EQ(handshake.tries, 1u);
    EXPECT_EQ(handshake.last_try, start);
}

TEST_F(ClientHandshakeTest, ConnectedWithoutANumberIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(hold(42));
    EXPECT_TRUE(waits(receive("connected three")));
    EXPECT_TRUE(waits(receive("connected -3")));
    EXPECT_TRUE(waits(receive("connected")));
    EXPECT_TRUE(waits(receive("connected 18446744073709551616")));
    // None of these ended the attempt: the challenge is still held, so a proper connected could
    // still complete it.
    EXPECT_TRUE(handshake.held_challenge.has_value());
}

// The key has the right length and digits, so the challenge is held. The failure comes only at
// connected, when the session keys have to be agreed.
TEST_F(ClientHandshakeTest, ASmallOrderServerKeyFailsAtConnected) {
    ASSERT_EQ(handshake_request_step(handshake, start), HandshakeRequest::SendGetchallenge);
    EXPECT_TRUE(waits(receive("challenge 42 " + std::string(64, '0'))));
    ASSERT_TRUE(handshake.held_challenge.has_value());
    EXPECT_EQ(failure_of(receive("connected 0")), "the server sent a bad encryption key");
}

// A reject counts with or without a held challenge. Its words are rejoined with single spaces, so
// runs of blanks and tabs collapse; without words the reason is empty and the fixed prefix stands
// alone.
TEST_F(ClientHandshakeTest, RejectEndsTheHandshakeWithItsWordsJoined) {
    EXPECT_EQ(failure_of(receive("reject")), "server refused: ");
    EXPECT_EQ(failure_of(receive("reject  server \t is\t\tfull  ")), "server refused: server is full");
    ASSERT_NO_FATAL_FAILURE(hold(42));
    EXPECT_EQ(failure_of(receive("reject wrong challenge")), "server refused: wrong challenge");
}

TEST_F(ClientHandshakeTest, OtherMessagesChangeNothing) {
    ASSERT_EQ(handshake_request_step(handshake, start), HandshakeRequest::SendGetchallenge);
    // Includes messages meant for a server, and a capital C, since the command word is
    // case-sensitive.
    for (std::string_view text : {"info 7 \\hostname\\x", "getchallenge", "connect 1 2 3", "Challenge 1 2", "", "  "}) {
        EXPECT_TRUE(waits(receive(text))) << text;
    }
    // An empty datagram, handed over directly instead of being wrapped by receive().
    EXPECT_TRUE(waits(handle_handshake_message(handshake, client_keys, std::vector<uint8_t>{})));
    EXPECT_FALSE(handshake.held_challenge.has_value());
    EXPECT_EQ(handshake.tries, 1u);
    EXPECT_EQ(handshake.last_try, start);
}

}  // namespace
}  // namespace varlo
