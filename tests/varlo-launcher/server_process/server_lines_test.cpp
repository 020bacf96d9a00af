// The rules by which the server's lines become the log, the players list
// and the status answers, fed line by line as the frames feed them.

#include "varlo-launcher/server_process/server_lines.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varlo-launcher/server_process/fake_server_host.hpp"

namespace varlo {
namespace {

using Lines = std::vector<std::string>;

// The two leading blanks are part of the server's format. They stay in the log but not in the
// players list.
const std::string client_ann = "  client 0: ann (not signed in)  ping 12  sees 10 ms in the past  packets lost from them 0";
const std::string client_bo = "  client 1: bo (76561198000000001)  ping 40  sees 20 ms in the past  packets lost from them 2";
const std::string header = "map square | tickrate 60 | ticks last second 60 | tick work avg 0.0100 ms, max 0.0200 ms";

class ServerLines : public ::testing::Test {
protected:
    // No frame runs here, so an answer whose last line is a client line stays open after feed.
    // Tests that end that way call finish_status_capture, as the end of a frame would.
    void feed(const Lines& lines) {
        for (const std::string& line : lines) handle_server_line(process, host, line);
    }
    Lines log() const { return {process.log.begin(), process.log.end()}; }

    testing::FakeServerHost host;
    ServerProcess process;
};

TEST_F(ServerLines, ATypedStatusIsLoggedAndItsClientsBecomeThePlayers) {
    // "] say hi" is no client line, so it ends the answer and the gathered clients become the
    // players. It is then logged like any other line.
    feed({"] status", header, client_ann, client_bo, "] say hi"});
    EXPECT_EQ(process.players, (Lines{"client 0: ann (not signed in)  ping 12  sees 10 ms in the past  packets lost from them 0",
                                      "client 1: bo (76561198000000001)  ping 40  sees 20 ms in the past  packets lost from them 2"}));
    EXPECT_EQ(log(), (Lines{"] status", header, client_ann, client_bo, "] say hi"}));
    EXPECT_FALSE(process.capture.has_value());
}

TEST_F(ServerLines, AClientLineLosesOnlyItsOuterBlanks) {
    const std::string padded = "  client 0: ann (not signed in)  ping 12 \t ";
    feed({"] status", header, padded});
    // Nothing follows the client line, so the players change only with this call.
    finish_status_capture(process);
    EXPECT_EQ(process.players, Lines{"client 0: ann (not signed in)  ping 12"});
    EXPECT_EQ(log().back(), padded);
}

TEST_F(ServerLines, AnAnswerWithAHeaderAndNoClientsEmptiesThePlayers) {
    // An old entry tells an answer that emptied the list from one that was dropped.
    process.players = {"client 0: old"};
    feed({"] status", header, "something else"});
    EXPECT_TRUE(process.players.empty());
    EXPECT_EQ(log(), (Lines{"] status", header, "something else"}));
}

TEST_F(ServerLines, AnAnswerWithoutAHeaderBeforeTheNextEchoLeavesThePlayers) {
    process.players = {"client 0: old"};
    // The second echo closes the first answer. With no header seen its result is dropped, and the
    // echo opens a new capture of its own, which is the one found open below.
    feed({"] status", client_ann, "] status"});
    EXPECT_EQ(process.players, Lines{"client 0: old"});
    // A client line before the header is an ordinary line.
    EXPECT_EQ(log(), (Lines{"] status", client_ann, "] status"}));
    ASSERT_TRUE(process.capture.has_value());
    EXPECT_FALSE(process.capture->header_seen);
}

TEST_F(ServerLines, APolledAnswerStaysOutOfTheLogButNotWhatCameBetween) {
    // One pending poll stands for a status already written whose echo has not come back. The echo
    // takes the count to 0 and hides its answer. "player joined" comes before the header, so it is
    // logged without ending the answer; "next line", after the clients, ends it.
    process.pending_polls = 1;
    feed({"] status", "player joined", header, client_ann, "next line"});
    EXPECT_EQ(log(), (Lines{"player joined", "next line"}));
    EXPECT_EQ(process.players.size(), 1u);
    EXPECT_EQ(process.pending_polls, 0u);
}

// The first echo takes the pending poll, whoever typed it: the typed
// answer is hidden and the poll's, after it, logged.
TEST_F(ServerLines, AStatusTypedWhileAPollIsPendingLogsThePollsAnswer) {
    process.pending_polls = 1;
    // The first echo lowers the count from 1 to 0, so the second finds no poll pending and is
    // logged with its answer. Both answers set the players, and the later one, with bo, stands.
    feed({"] status", header, client_ann, "] status", header, client_bo});
    finish_status_capture(process);
    EXPECT_EQ(log(), (Lines{"] status", header, client_bo}));
    EXPECT_EQ(process.pending_polls, 0u);
    EXPECT_EQ(process.players.size(), 1u);
    EXPECT_TRUE(process.players[0].starts_with("client 1: bo"));
}

TEST_F(ServerLines, EchoesOnlyMatchExactly) {
    process.players = {"client 0: old"};
    // A trailing blank, a doubled blank and a capital letter each spoil the match. No capture
    // opens, so the four lines are logged as ordinary ones.
    feed({"] status ", "]  status", "] Status", "map square"});
    EXPECT_FALSE(process.capture.has_value());
    EXPECT_EQ(process.players, Lines{"client 0: old"});
    EXPECT_EQ(process.log.size(), 4u);
}

TEST_F(ServerLines, TheLogKeepsTheNewest2000Lines) {
    for (int i = 1; i <= 2001; ++i) push_log_line(process, std::to_string(i));
    ASSERT_EQ(process.log.size(), 2000u);
    EXPECT_EQ(process.log.front(), "2");
    EXPECT_EQ(process.log.back(), "2001");
}

// Dropped lines are let go in batches: the kept ones stay in order across
// many of them.
TEST_F(ServerLines, TheLogStaysInOrderOverManyDrops) {
    // Of 9001 lines the newest 2000 stay, so 7001 are gone and the oldest kept is 7002. The lines
    // are read through a span, which needs them side by side in memory in spite of the drops.
    for (int i = 1; i <= 9001; ++i) push_log_line(process, std::to_string(i));
    ASSERT_EQ(process.log.size(), 2000u);
    const std::span<const std::string> lines = process.log.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], std::to_string(7002 + i));
    process.log.clear();
    EXPECT_TRUE(process.log.empty());
    push_log_line(process, "after");
    EXPECT_EQ(log(), Lines{"after"});
}

TEST_F(ServerLines, AnEchoedSecretIsLoggedHidden) {
    struct Case {
        std::string line;
        std::string logged;
    };
    // The host compares names exactly in lower case, so the name must be lowered before it is
    // asked, while the log keeps the spelling as typed. Each value is replaced by itself: a quoted
    // "a b" gives one (hidden), abc123 more gives two. A name without a value has nothing to hide,
    // and a line without the "] " of an echo is left alone.
    const std::vector<Case> cases = {
        {"] sv_rankedkey abc123", "] sv_rankedkey (hidden)"},
        {"] SV_RankedKey \"a b\"", "] SV_RankedKey (hidden)"},
        {"] set sv_rankedkey abc123", "] set sv_rankedkey (hidden)"},
        {"] SET sv_rankedkey abc123 more", "] SET sv_rankedkey (hidden) (hidden)"},
        {"] say hi; sv_rankedkey abc", "] say hi; sv_rankedkey (hidden)"},
        {"] sv_rankedkey", "] sv_rankedkey"},
        {"] set sv_rankedkey", "] set sv_rankedkey"},
        {"] sv_hostname \"my  server\"", "] sv_hostname \"my  server\""},
        {"sv_rankedkey abc", "sv_rankedkey abc"},
    };
    // Each case must log exactly one line, since the check pairs case i with log line i.
    for (const Case& c : cases) handle_server_line(process, host, c.line);
    ASSERT_EQ(process.log.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(process.log[i], cases[i].logged) << cases[i].line;
}

}  // namespace
}  // namespace varlo
