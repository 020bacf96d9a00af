// What one client can make the server queue for another: stale copies of
// the periodic and vote messages are replaced while they still wait, and
// relays and vote starts are refused toward a client with a long backlog.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/connection.hpp"
#include "server/host/client_settings.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "server/host/votes.hpp"
#include "tests/server/host/host_fixture.hpp"

namespace varlo {
namespace {

// Three connected clients with a view of what the server still holds for each one. Tests hand
// messages to one receiver with a fixed time and read that receiver's pending queue or window
// directly.
struct ReceiverBacklog : ::testing::Test {
    test::ConnectedHost connected{3};
    Host& host = connected.server.host;
    Instant now = connected.server.now;
    std::vector<std::string> log;

    ReceiverBacklog() {
        for (std::size_t slot = 0; slot < 3; ++slot) host.clients[slot].name = "c" + std::to_string(slot);
    }

    Connection& connection(std::size_t slot) { return *host.net.connections.at(slot); }

    // Copies only the messages still outside the window, front first; what is in flight is not
    // listed.
    std::vector<std::string> waiting(std::size_t slot) {
        std::vector<std::string> texts;
        for (const SharedBytes& bytes : connection(slot).pending) texts.emplace_back(bytes.begin(), bytes.end());
        return texts;
    }

    // Prints until the window is full and `bytes` more wait behind it; no
    // round runs, so nothing is acknowledged.
    void fill(std::size_t slot, std::size_t bytes) {
        // With its "print " prefix a filler is 406 bytes, which keeps it above the 400-byte mark
        // that drop_fillers uses.
        const std::string filler = print_message(std::string(400, 'f'));
        // The empty check makes even a tiny request go on until the window is full and one filler
        // waits. Whole fillers are added, so the backlog can end up to 405 bytes above the
        // request.
        while (connection(slot).pending.empty() || pending_bytes(connection(slot)) < bytes) {
            send_host_message(host, slot, filler, now, log);
        }
    }

    // Removes waiting messages by size alone, so a test message longer than 400 bytes would go
    // too. The window is left as it is.
    void drop_fillers(std::size_t slot) {
        (void)connection(slot).pending.erase_if([](const SharedBytes& bytes) { return bytes.size() > 400; });
    }
};

TEST_F(ReceiverBacklog, NewerCopiesReplaceWaitingOnesOfTheSameWordOnly) {
    fill(1, 1);  // one filler waits in front and holds back what follows
    const std::vector<std::string> filler = waiting(1);
    ASSERT_EQ(filler.size(), 1u);
    // Old copies go in first, then messages that must stay, then new copies. A bare "scores"
    // removes "scores\nold" and is itself removed by "scores\nnew", while "scores+" counts as a
    // word of its own.
    for (const std::string& message :
         {std::string("scores\nold"), std::string("scores+\nold rows"), std::string("spectators\told"),
          vote_message(2, 30, 1, 0, 2, "x"), std::string("voteend failed"), print_message("kept"),
          // A word that only begins like a replaced one stays; the word
          // alone, with nothing after it, is replaced.
          std::string("scoresheet kept"), std::string("spectators"), std::string("scores"),
          std::string("scores\nnew"), std::string("scores+\nnew rows"), std::string("spectators\tnew"),
          vote_message(2, 29, 2, 0, 2, "x")}) {
        send_host_message(host, 1, message, now, log);
    }
    // A newer copy joins the end of the queue instead of taking the old one's place, so "voteend
    // failed" now stands ahead of the vote message that was sent after it.
    EXPECT_EQ(waiting(1),
              (std::vector<std::string>{filler[0], "voteend failed", "print kept", "scoresheet kept", "scores\nnew",
                                        "scores+\nnew rows", "spectators\tnew", vote_message(2, 29, 2, 0, 2, "x")}));
    // The waiting bytes the limits read are still those of what waits.
    std::size_t waiting_bytes = 0;
    for (const std::string& text : waiting(1)) waiting_bytes += text.size();
    EXPECT_EQ(pending_bytes(connection(1)), waiting_bytes);
    EXPECT_TRUE(log.empty());
}

TEST_F(ReceiverBacklog, MessagesAlreadyInTheWindowAreNeverTouched) {
    send_host_message(host, 1, "scores\nfirst", now, log);
    ASSERT_TRUE(waiting(1).empty());
    // Counted after the first message went out, so that message sits at index in_flight - 1 once
    // the second is appended.
    const std::size_t in_flight = connection(1).in_flight.size();
    send_host_message(host, 1, "scores\nsecond", now, log);
    ASSERT_EQ(connection(1).in_flight.size(), in_flight + 1);
    const ReliableMessage& last = connection(1).in_flight.back();
    EXPECT_EQ(std::string(last.bytes.begin(), last.bytes.end()), "scores\nsecond");
    const ReliableMessage& before = connection(1).in_flight[in_flight - 1];
    EXPECT_EQ(std::string(before.bytes.begin(), before.bytes.end()), "scores\nfirst");
}

TEST_F(ReceiverBacklog, ReplacedPeriodicMessagesNeverEndTheReceiver) {
    fill(1, 1);
    const std::string scores = "scores\n" + std::string(900, 's');
    // One round adds 907 + 511 = 1418 bytes, so 1000 rounds would queue about 1.4 MB without
    // replacement. With it, one filler and one copy of each message wait.
    for (int i = 0; i < 1000; ++i) {
        send_host_message(host, 1, scores, now, log);
        send_host_message(host, 1, "spectators\t" + std::string(500, 'p'), now, log);
    }
    EXPECT_TRUE(host.net.is_occupied(1));
    EXPECT_LT(pending_bytes(connection(1)), backlog_limit_bytes);
}

struct RelayCase {
    const char* name;
    std::size_t backlog;  // unsent bytes of the receiver
    bool relayed;
};

// The test base comes in through ReceiverBacklog, so only the parameter interface is added;
// TestWithParam would bring in a second one.
struct Relays : ReceiverBacklog, ::testing::WithParamInterface<RelayCase> {};

TEST_P(Relays, ARelayWaitsForABackloggedReceiverAndTheSenderIsTold) {
    const RelayCase& c = GetParam();
    // A backlog of 0 must skip the call, because fill would still stuff the window and leave one
    // filler waiting.
    if (c.backlog > 0) fill(1, c.backlog);
    // Both queues are counted, since a relayed message enters the window of an idle receiver but
    // waits behind it for a full one.
    const std::size_t before = connection(1).pending.size() + connection(1).in_flight.size();
    connected.sent(0);
    handle_sendconfig(host, 0, "1/1 chunk c1", now, log);
    const std::size_t after = connection(1).pending.size() + connection(1).in_flight.size();
    EXPECT_EQ(after, before + (c.relayed ? 1 : 0));
    EXPECT_EQ(connected.sent(0),
              c.relayed ? std::vector<std::string>{} : std::vector<std::string>{backlogged_print("c1")});
    EXPECT_TRUE(host.net.is_occupied(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, Relays,
                         ::testing::Values(RelayCase{"Idle", 0, true},
                                           RelayCase{"AtTheLimit", backlog_limit_bytes - 400, true},
                                           RelayCase{"OverTheLimit", backlog_limit_bytes + 1, false}),
                         [](const auto& item) { return std::string(item.param.name); });

TEST_F(ReceiverBacklog, AVoteCannotStartWhileAReceiverIsBacklogged) {
    fill(2, backlog_limit_bytes + 1);
    connected.sent(0);
    handle_callvote_kick(host, 0, "1", now, log);
    EXPECT_FALSE(host.vote.running);
    EXPECT_EQ(connected.sent(0), std::vector<std::string>{backlogged_print("c2")});
    // The second try uses the same time as the refused one, so a refusal must not leave a waiting
    // period behind.
    drop_fillers(2);
    handle_callvote_kick(host, 0, "1", now, log);
    EXPECT_TRUE(host.vote.running);
}

}  // namespace
}  // namespace varlo
