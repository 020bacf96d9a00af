// The host's reliable sends to real clients on 127.0.0.1.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "net/connection.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo {
namespace {

// Each test gets its own harness and connects its own clients, so slots and recorded texts start
// afresh.
struct HostSending : ::testing::Test {
    test::ServerHarness server;

    // True once every client has at least this many reliable messages. More would pass too, so
    // tests compare the exact lists afterwards.
    bool all_received(std::size_t count) {
        for (std::size_t i = 0; i < server.clients.size(); ++i) {
            if (server.reliable_texts(i).size() < count) return false;
        }
        return true;
    }

    // A few more rounds, so that anything sent after all has time to arrive.
    void settle() {
        for (int i = 0; i < 50; ++i) server.round();
    }
};

TEST_F(HostSending, BroadcastReachesEveryConnectedClientInOrder) {
    server.connect("one");
    server.connect("two");
    GameTime clock{5, 0};
    // The broadcast returns log lines for messages it could not send, so an empty result means
    // that nothing was refused.
    EXPECT_TRUE(broadcast_host_message(server.host, clock, map_message("square"), server.now).empty());
    EXPECT_TRUE(broadcast_host_message(server.host, clock, print_message("hello"), server.now).empty());
    ASSERT_TRUE(server.run_until([&] { return all_received(2); }));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(server.reliable_texts(i), (std::vector<std::string>{"map square", "print hello"}));
    }
    // The demo recorder keeps the map text but not the print, though both reached the clients.
    EXPECT_EQ(server.host.demo_recorder.kept_texts, std::vector<std::string>{"map square"});
}

TEST_F(HostSending, OneClientOnly) {
    server.connect("one");
    std::size_t second = server.connect("two");
    EXPECT_FALSE(send_host_message(server.host, second, print_message("just you"), server.now));
    ASSERT_TRUE(server.run_until([&] { return !server.reliable_texts(1).empty(); }));
    // Client 1 having its message says nothing about client 0. The extra rounds give a stray copy
    // time to arrive before the list is checked for being empty.
    settle();
    EXPECT_EQ(server.reliable_texts(1), std::vector<std::string>{"print just you"});
    EXPECT_TRUE(server.reliable_texts(0).empty());
    EXPECT_TRUE(server.host.demo_recorder.kept_texts.empty());
}

TEST_F(HostSending, OverLongMessageOfTheServerIsDroppedAndLoggedNotFatal) {
    std::size_t slot = server.connect("one");
    server.connect("two");
    // The six bytes taken off are those of "print ", which makes this text exactly as long as the
    // limit of 994 bytes. One more character gives 995.
    std::string longest = "print " + std::string(max_reliable_message_size - 6, 'x');
    std::string too_long = longest + "y";
    EXPECT_EQ(broadcast_host_message(server.host, GameTime{}, too_long, server.now),
              std::vector<std::string>{
                  "\"print\" message of 995 bytes not sent to anyone: longer than a reliable message (994 bytes)"});
    // Seven more bytes in front give 1002. The log line names the message by its first word alone,
    // and says which client missed it.
    EXPECT_EQ(send_host_message(server.host, slot, "scores " + too_long, server.now),
              "\"scores\" message of 1002 bytes not sent to client 0: longer than a reliable message (994 bytes)");
    // Sent after both refusals, so its arrival shows that the limit itself is allowed and that the
    // connections still work.
    EXPECT_TRUE(broadcast_host_message(server.host, GameTime{}, longest, server.now).empty());
    ASSERT_TRUE(server.run_until([&] { return all_received(1); }));
    settle();
    for (std::size_t i = 0; i < 2; ++i) {
        // An exact comparison, so neither refused text may have arrived, whole or cut short.
        EXPECT_EQ(server.reliable_texts(i), std::vector<std::string>{longest});
        EXPECT_TRUE(server.clients[i]->is_connected());
        EXPECT_TRUE(server.host.net.is_occupied(i));
    }
    for (const ServerEvent& event : server.server_events) {
        EXPECT_FALSE(std::holds_alternative<ServerEvent::Disconnected>(event.value));
    }
    EXPECT_TRUE(server.host.demo_recorder.kept_texts.empty());
}

// Eight of these rows exceed one message, at 192 bytes or more each with the newline.
// scores_message therefore cuts the list at a whole row, and the broadcast has to carry the
// resulting message to all eight clients unchanged.
TEST_F(HostSending, ScoresOfEightLongNamedPlayersReachEveryone) {
    std::string name;
    for (int i = 0; i < 32; ++i) name += "\u20ac";
    for (int i = 0; i < 8; ++i) {
        std::size_t slot = server.connect(name);
        server.host.clients[slot].name = name;
        // Grows the list when needed, then puts a fresh record in the slot before the widest
        // values are written.
        if (server.game.players.size() <= slot) server.game.players.resize(slot + 1);
        Player& p = server.game.players[slot].emplace();
        p.frags = p.deaths = p.lg_shots = p.lg_hits = std::numeric_limits<std::uint32_t>::max();
        p.rating = Rating{65535, 4, true};
        server.host.clients[slot].sign_in = std::numeric_limits<std::uint64_t>::max();
        server.host.clients[slot].sens = SensValue{999.99f, 100000};
    }
    std::string scores = scores_message(score_rows(server.host, server.game));
    EXPECT_TRUE(broadcast_host_message(server.host, server.game.clock, scores, server.now).empty());
    ASSERT_TRUE(server.run_until([&] { return all_received(1); }));
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(server.reliable_texts(i), std::vector<std::string>{scores});
        EXPECT_TRUE(server.clients[i]->is_connected());
    }
    // A scores text is kept for the demo, and it is the same text that the clients received.
    EXPECT_EQ(server.host.demo_recorder.kept_texts, std::vector<std::string>{scores});
}

struct PreparedCase {
    const char* text;
    // The part before the first space, tab or newline, or the whole text when there is none.
    const char* word;
    // Whether sending this message may replace older copies with the same first word that are
    // still unsent.
    bool replaces_copies;
};

// A message prepared once for every client knows what each send would find.
TEST(HostMessages, PreparedOnceAsEachSendWouldSeeThem) {
    // The whole first word decides, not a prefix: "scoresheet" and "voteend" do not count as
    // "scores" and "vote". A continuation does not replace copies either, because several of them
    // can belong to one list. Empty text gives an empty word.
    for (const PreparedCase& c : {PreparedCase{"scores\n0\t1", "scores", true}, PreparedCase{"scores", "scores", true},
                                  PreparedCase{"scores+\n2\t3", "scores+", false},
                                  PreparedCase{"spectators\tx", "spectators", true},
                                  PreparedCase{"vote\t2\t30", "vote", true}, PreparedCase{"voteend failed", "voteend", false},
                                  PreparedCase{"scoresheet kept", "scoresheet", false},
                                  PreparedCase{"print hello", "print", false}, PreparedCase{"", "", false}}) {
        SCOPED_TRACE(c.text);
        const HostMessage message = host_message(c.text);
        EXPECT_EQ(message.text(), c.text);
        EXPECT_EQ(message.word, c.word);
        EXPECT_EQ(message.replaces_copies, c.replaces_copies);
        // The prepared flag has to agree with the answer worked out from the raw text, or the two
        // ways of sending would treat copies differently.
        EXPECT_EQ(message.replaces_copies, replaces_unsent_copies(c.text));
    }
}

// A newer text removes the older one and goes to the end, not into its place: "map b" lands after
// the spectators although "map a" came first. The words print and mapx are not kept at all.
TEST(RecordHostMessage, KeepsTheLatestTextPerFirstWord) {
    ServerDemoRecorder recorder;
    for (std::string_view text : {"map a", "pmove 1 2", "print x", "scores", "netmode q3", "spectators\tx",
                                  "mapx b", "map b", "scores\n0\t1"}) {
        EXPECT_FALSE(record_host_message(recorder, GameTime{}, text));
    }
    EXPECT_EQ(recorder.kept_texts, (std::vector<std::string>{"pmove 1 2", "netmode q3", "spectators\tx", "map b",
                                                             "scores\n0\t1"}));
}

// A new scores text removes the old one along with its continuations. Here "scores\n5" clears rows
// 0, 1 and 2, and "scores\n7" later clears 5 and 6, so rows of an older list do not mix with a
// newer one.
TEST(RecordHostMessage, ContinuationsStayWithTheirKeptScores) {
    ServerDemoRecorder recorder;
    for (std::string_view text :
         {"scores\n0", "scores+\n1", "scores+\n2", "spectators", "map a", "scores\n5", "scores+\n6"}) {
        EXPECT_FALSE(record_host_message(recorder, GameTime{}, text));
    }
    EXPECT_EQ(recorder.kept_texts, (std::vector<std::string>{"spectators", "map a", "scores\n5", "scores+\n6"}));
    EXPECT_FALSE(record_host_message(recorder, GameTime{}, "scores\n7"));
    EXPECT_EQ(recorder.kept_texts, (std::vector<std::string>{"spectators", "map a", "scores\n7"}));
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

TEST(ServerHarnessLoop, HandsEveryPollsEventsOnInOrder) {
    test::ServerHarness server;
    std::vector<std::string> seen;
    // Installed before the first connect so that the connected event is seen too. Other kinds of
    // event add nothing to the list.
    server.on_events = [&](test::ServerHarness&, std::vector<ServerEvent>& events) {
        for (const ServerEvent& event : events) {
            if (const auto* connected = std::get_if<ServerEvent::Connected>(&event.value)) {
                seen.push_back("connected " + connected->name);
            }
            if (const auto* gone = std::get_if<ServerEvent::Disconnected>(&event.value)) {
                seen.push_back("gone " + gone->reason);
            }
        }
    };
    server.connect("one");
    server.clients[0]->disconnect(server.now);
    // Runs rounds until both events are in. The comparison then checks their order, and that a
    // client's own disconnect is reported with the reason "left".
    ASSERT_TRUE(server.run_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"connected one", "gone left"}));
}

}  // namespace
}  // namespace varlo
