// The log lines clients cause: their text made safe for the log, and at
// most one line a second per client, the rest told as a count.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_text.hpp"
#include "server/host/client_command.hpp"
#include "server/host/client_log.hpp"
#include "server/host/connects.hpp"
#include "server/host/host_update.hpp"
#include "tests/server/host/host_fixture.hpp"

namespace varlo {
namespace {

using std::chrono::milliseconds;

// Three connected clients named c0 to c2 and a log that starts empty. Times are offsets from
// start, so the one-second limit is tested without waiting for it.
struct ClientLog : ::testing::Test {
    test::ConnectedHost connected{3};
    Host& host = connected.server.host;
    Instant start = connected.server.now;
    std::vector<std::string> log;

    ClientLog() {
        for (std::size_t slot = 0; slot < 3; ++slot) host.clients[slot].name = "c" + std::to_string(slot);
    }

    // The offset counts from start and not from the previous call, so the calls of a test read as
    // one timeline.
    void line_at(std::size_t slot, std::string text, milliseconds after) {
        log_client_line(host, slot, std::move(text), start + after, log);
    }
};

TEST_F(ClientLog, OneLineASecondPerClientThenTheCount) {
    // Line a opens client 1's second. The lines at 500 and 999 ms fall inside it and are only
    // counted, while client 2 has a second of its own. At exactly 1000 ms the count of 2 goes out
    // first and then d, which opens the next second, and e at 1001 ms is held again.
    line_at(1, "a", milliseconds(0));
    line_at(1, "b", milliseconds(500));
    line_at(2, "other client", milliseconds(600));
    line_at(1, "c", milliseconds(999));
    line_at(1, "d", milliseconds(1000));
    line_at(1, "e", milliseconds(1001));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "other client", held_lines_line(1, 2), "d"}));
    EXPECT_EQ(held_lines_line(1, 2), "client 1: 2 more lines like the last one left out of the log");
    EXPECT_EQ(held_lines_line(4, 1), "client 4: 1 more line like the last one left out of the log");

    log.clear();
    // The held e is due one second after d, the last line written, so 1999 ms is still too early
    // and 2000 ms is just enough.
    flush_held_client_lines(host, start + milliseconds(1999), log);
    EXPECT_TRUE(log.empty());
    flush_held_client_lines(host, start + milliseconds(2000), log);
    EXPECT_EQ(log, std::vector<std::string>{held_lines_line(1, 1)});
    flush_held_client_lines(host, start + milliseconds(5000), log);
    EXPECT_EQ(log.size(), 1u);  // told once
}

TEST_F(ClientLog, ALeavingClientsHeldCountIsToldBeforeItGoes) {
    line_at(1, "a", milliseconds(0));
    line_at(1, "b", milliseconds(1));
    // Line b was held only 1 ms after a. The handler must write its count without waiting and
    // before the disconnect line, and that line itself is not held back.
    handle_disconnected(host, connected.server.game, ServerEvent::Disconnected{.slot = 1, .reason = "gone"}, log);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], held_lines_line(1, 1));
    EXPECT_EQ(log[2], "c1 disconnected (client 1): gone");
}

TEST_F(ClientLog, AFreshClientInTheSlotStartsWithAFreshAllowance) {
    line_at(1, "a", milliseconds(0));
    // Line b comes 1 ms after a and would be held if the slot kept its last log time.
    reset_client_slot(host, 1, "new", std::nullopt, start);
    line_at(1, "b", milliseconds(1));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ClientLog, AFloodOfUnknownCommandsLogsOneLineASecond) {
    // The commands come 4 ms apart, so number 250 lands at 1000 ms and lets out the count of the
    // 249 held since number 0. Numbers 251 to 499 end at 1996 ms, inside the next second, so their
    // count isn't in the log yet.
    for (int i = 0; i < 500; ++i) {
        const std::string text = "junk " + std::to_string(i);
        handle_client_command(host, connected.server.game, connected.server.console, start + milliseconds(i * 4), 1,
                              std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), log);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"client 1 sent an unknown command: junk 0", held_lines_line(1, 249),
                                             "client 1 sent an unknown command: junk 250"}));
}

// Names and reasons a client chose, with a line break and a terminal escape.
struct EscapeCase {
    const char* name;
    std::string command;  // sent by client 1; empty: it disconnects instead
    std::string expected;
};

struct ClientTextInTheLog : ClientLog, ::testing::WithParamInterface<EscapeCase> {};

TEST_P(ClientTextInTheLog, IsMadeSafe) {
    const EscapeCase& c = GetParam();
    // The names are set directly, past the cleaning a connect does, so that the escaping done for
    // the log is tested by itself.
    host.clients[1].name = "evil\n\x1b[2Jname";
    host.clients[2].name = "target\rname";
    if (c.command.empty()) {
        handle_disconnected(host, connected.server.game,
                            ServerEvent::Disconnected{.slot = 1, .reason = "bye\nfake line"}, log);
    } else {
        handle_client_command(host, connected.server.game, connected.server.console, start, 1,
                              std::span(reinterpret_cast<const std::uint8_t*>(c.command.data()), c.command.size()),
                              log);
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.expected);
    for (const std::string& line : log) EXPECT_FALSE(line.contains('\n') || line.contains('\x1b')) << line;
}

// The expected texts hold a literal backslash, as in the four characters \x0a in place of a line
// break. Printable parts of a terminal escape, such as [2J, stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Lines, ClientTextInTheLog,
    ::testing::Values(EscapeCase{"Competitive", "competitive 1", "evil\\x0a\\x1b[2Jname competitive mode on"},
                      EscapeCase{"VoteStart", "callvote kick 2",
                                 "evil\\x0a\\x1b[2Jname started a vote to kick target\\x0dname (client 2)"},
                      EscapeCase{"Unknown", "what\x1b[1m", "client 1 sent an unknown command: what\\x1b[1m"},
                      EscapeCase{"DisconnectReason", "",
                                 "evil\\x0a\\x1b[2Jname disconnected (client 1): bye\\x0afake line"}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(ClientTextInTheLogFrags, BothNamesAreMadeSafe) {
    test::ConnectedHost connected(2);
    Host& host = connected.server.host;
    for (std::size_t slot = 0; slot < 2; ++slot) connected.put_player(slot);
    host.clients[0].name = "killer\x1b]0;x\x07";
    host.clients[1].name = "victim\nfake";
    // The frag goes straight into the game's event queue, and host_update turns it into the log
    // line.
    connected.server.game.events.push_back(Frag{.killer = 0, .victim = 1});
    const std::vector<std::string> log = host_update(host, connected.server.game, connected.server.console,
                                                     connected.server.now, connected.server.wall_now);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "killer\\x1b]0;x\\x07 fragged victim\\x0afake");
}

}  // namespace
}  // namespace varlo
