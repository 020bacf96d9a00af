/*
 * Pins down the exact text of the server's status lines for its clients. The table cases connect
 * one client, change its connection, sign-in, role or player through the arrange function, and
 * compare the whole line, spacing included. Times are cut to whole milliseconds, and a dash stands
 * for a value that is not known. The last test walks the line cursor over clients in several
 * slots.
 */
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/host/status.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

struct StatusCase {
    std::string name;
    std::function<void(test::ServerHarness&)> arrange;  // slot 0 is connected and named "bob"
    std::string expected;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

// Gives a case the player in slot 0 to adjust. emplace starts a fresh Player, dropping one already
// there, and the vector grows only when it is empty, so slot 0 is valid either way.
Player& player_in_slot_0(test::ServerHarness& server) {
    if (server.game.players.empty()) server.game.players.resize(1);
    return server.game.players[0].emplace();
}

// The clock handed to status_client_line; view times are set relative to it, so no real time
// enters the expected text.
constexpr std::uint64_t now_us = 10'000'000;

class StatusLine : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, ExactText) {
    test::ServerHarness server;
    // The cases index connections[0] and clients[0], so the test stops here if the client lands in
    // another slot.
    ASSERT_EQ(server.connect("bob"), 0u);
    server.host.clients[0].name = "bob";
    GetParam().arrange(server);
    EXPECT_EQ(status_client_line(server.host, server.game, 0, now_us), GetParam().expected);
}

// Rounding is downwards: 23'999'999 ns prints as 23 ms and a view 45'999 µs back as 45 ms. A view
// time ahead of the clock prints 0 ms, not a negative or wrapped difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLine,
    ::testing::Values(
        StatusCase{"no_round_trip_yet", [](test::ServerHarness& s) { s.host.net.connections[0]->srtt.reset(); },
                   "  client 0: bob (not signed in)  ping -  sees - in the past  packets lost from them 0"},
        StatusCase{"playing",
                   [](test::ServerHarness& s) {
                       s.host.net.connections[0]->srtt = 23'999'999ns;
                       s.host.net.connections[0]->lost = 7;
                       s.host.clients[0].sign_in = 76561198000000001u;
                       player_in_slot_0(s).view_time = now_us - 45'999;
                   },
                   "  client 0: bob (steam id 76561198000000001)  ping 23 ms  sees 45 ms in the past  packets lost "
                   "from them 7"},
        StatusCase{"signed_in_spectator",
                   [](test::ServerHarness& s) {
                       s.host.net.connections[0]->srtt = 1500ms;
                       s.host.clients[0].sign_in = 42;
                       s.host.clients[0].spectator.mode = SpectatorMode::free_flight;
                   },
                   "  client 0: bob (steam id 42, spectating)  ping 1500 ms  sees - in the past  packets lost from "
                   "them 0"},
        StatusCase{"following_not_signed_in",
                   [](test::ServerHarness& s) {
                       s.host.net.connections[0]->srtt.reset();
                       s.host.clients[0].spectator.mode = SpectatorMode::following;
                   },
                   "  client 0: bob (not signed in, spectating)  ping -  sees - in the past  packets lost from them 0"},
        StatusCase{"view_time_zero_means_none",
                   [](test::ServerHarness& s) {
                       s.host.net.connections[0]->srtt.reset();
                       player_in_slot_0(s).view_time.reset();
                   },
                   "  client 0: bob (not signed in)  ping -  sees - in the past  packets lost from them 0"},
        StatusCase{"view_time_ahead_of_the_clock",
                   [](test::ServerHarness& s) {
                       s.host.net.connections[0]->srtt.reset();
                       player_in_slot_0(s).view_time = now_us + 5000;
                   },
                   "  client 0: bob (not signed in)  ping -  sees 0 ms in the past  packets lost from them 0"},
        StatusCase{"connection_gone",
                   [](test::ServerHarness& s) {
                       s.host.net.connections[0]->lost = 9;
                       // The loss count lives in the connection, so the 9 goes with it and the
                       // line falls back to 0. The tab in the name is printed unchanged.
                       s.host.net.connections[0].reset();
                       s.host.clients[0].name = "a\tb";
                   },
                   "  client 0: a\tb (not signed in)  ping -  sees - in the past  packets lost from them 0"}),
    [](const auto& item) { return item.param.name; });

TEST(StatusLines, OneLinePerNamedSlotInSlotOrder) {
    test::ServerHarness server;
    server.host.clients[5].name = "five";
    server.host.clients[2].name = "two";
    server.host.clients[3].sign_in = 9;  // no name: no line
    StatusClientLines lines = status_client_lines(server.host, server.game, 0);
    EXPECT_EQ(lines.next(), "  client 2: two (not signed in)  ping -  sees - in the past  packets lost from them 0");
    EXPECT_EQ(lines.next(), "  client 5: five (not signed in)  ping -  sees - in the past  packets lost from them 0");
    EXPECT_EQ(lines.next(), std::nullopt);
    // A finished cursor stays finished when it is asked again.
    EXPECT_EQ(lines.next(), std::nullopt);
    // The temporary harness lives until the end of the full expression, so its host still exists
    // while next() runs.
    EXPECT_EQ(status_client_lines(test::ServerHarness().host, server.game, 0).next(), std::nullopt);
}

}  // namespace
}  // namespace varlo
