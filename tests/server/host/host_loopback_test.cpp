// Real clients on 127.0.0.1 against the host's update, as the dedicated
// server runs it between world ticks.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cvar.hpp"
#include "game/wire.hpp"
#include "server/host/host_messages.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo::test {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool has_text(const std::vector<std::string>& texts, std::string_view wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

bool has_prefix(const std::vector<std::string>& texts, std::string_view prefix) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(prefix); });
}

struct HostedServer {
    ServerHarness server{[](Console& console) {
        set_cvar(console, *find_cvar(console, "sv_maxclients"), "2");
        set_cvar(console, *find_cvar(console, "sv_maxspectators"), "1");
    }};
    std::uint32_t next_command = 1;

    HostedServer() { server.hosted = true; }

    // One 4 ms command from the client each round, resent while unconfirmed
    // as a real client would.
    void play_rounds(std::size_t client, UserCmd cmd, int rounds) {
        std::vector<NumberedCmd> recent;
        for (int i = 0; i < rounds; ++i) {
            recent.push_back(NumberedCmd{.number = next_command++, .cmd = cmd});
            if (recent.size() > 4) recent.erase(recent.begin());
            server.clients[client]->send_unreliable(write_input_message(InputMessage{.antilag_time = 0, .ack = std::nullopt, .commands = recent}),
                                                    server.now);
            server.round();
        }
    }
};

TEST(HostLoopback, PlayersMoveShootChatAndASpectatorFollows) {
    HostedServer hosted;
    ServerHarness& server = hosted.server;
    const std::size_t alice = server.connect("alice");
    const std::size_t bob = server.connect("bob");
    const std::size_t carol = server.connect("carol");
    ASSERT_TRUE(server.run_until([&] { return has_prefix(server.reliable_texts(2), "spectator"); }));
    EXPECT_TRUE(has_text(server.reliable_texts(2), all_places_taken_print));
    ASSERT_NE(player(server.game, alice), nullptr);
    ASSERT_NE(player(server.game, bob), nullptr);
    EXPECT_EQ(player(server.game, carol), nullptr);

    // The first update sent everyone the settings and, within a second, the scores.
    ASSERT_TRUE(server.run_until([&] { return has_prefix(server.reliable_texts(0), "scores"); }));
    EXPECT_TRUE(has_prefix(server.reliable_texts(0), "pmove "));
    EXPECT_TRUE(has_text(server.reliable_texts(0), "netmode q3"));

    const Vec3 start = player(server.game, alice)->move.origin;
    hosted.play_rounds(0, UserCmd{.duration_us = 4000, .forward = 127}, 60);
    EXPECT_NE(player(server.game, alice)->move.origin, start);

    const std::uint32_t shots = player(server.game, bob)->lg_shots;
    hosted.play_rounds(1, UserCmd{.duration_us = 4000, .attack = true}, 60);
    EXPECT_GT(player(server.game, bob)->lg_shots, shots);

    server.clients[0]->send_reliable(bytes_of("say hello there"), server.now);
    const std::string chat = format_chat_message("alice", "hello there");
    ASSERT_TRUE(server.run_until([&] {
        return has_text(server.reliable_texts(1), chat) && has_text(server.reliable_texts(2), chat);
    }));

    server.clients[2]->send_reliable(bytes_of("follow " + std::to_string(bob)), server.now);
    ASSERT_TRUE(server.run_until([&] { return has_text(server.reliable_texts(2), "follow " + std::to_string(bob)); }));
    EXPECT_EQ(server.host.clients[carol].spectator.mode, SpectatorMode::following);
    EXPECT_EQ(server.host.clients[carol].spectator.target, bob);

    // Every place is taken: one more client is turned away.
    const std::size_t dave = server.open_client("dave");
    ASSERT_TRUE(server.run_until([&] {
        return std::any_of(server.client_events[dave].begin(), server.client_events[dave].end(),
                           [](const NetEvent& e) { return std::holds_alternative<NetEvent::Disconnected>(e.value); });
    }));
    for (const NetEvent& event : server.client_events[dave]) {
        if (const auto* gone = std::get_if<NetEvent::Disconnected>(&event.value)) {
            EXPECT_EQ(gone->reason, "server refused: server is full");
        }
    }
}

// A client's last command and its leaving arrive in the same poll as the
// "connect" of the next client, who takes the freed place: the answer to the
// command must not reach the newcomer, whose first message is the map.
TEST(HostLoopback, AnswerToALeavingClientNeverReachesTheNextInItsPlace) {
    HostedServer hosted;
    ServerHarness& server = hosted.server;
    const std::size_t alice = server.connect("alice");
    ASSERT_EQ(alice, 0u);
    const std::size_t bob = server.open_client("bob");
    server.round();  // bob asks for a challenge and the host answers
    server.clients[0]->send_reliable(bytes_of("vote yes"), server.now);
    server.clients[0]->disconnect(server.now);
    server.round();  // bob's "connect" goes out behind alice's last packets
    EXPECT_EQ(server.host.clients[0].name, "bob");
    ASSERT_TRUE(server.run_until([&] { return server.clients[bob]->is_connected(); }));
    ASSERT_EQ(server.clients[bob]->client_number(), 0u);
    ASSERT_TRUE(server.run_until([&] { return server.reliable_texts(bob).size() >= 4; }));
    const std::vector<std::string> texts = server.reliable_texts(bob);
    EXPECT_EQ(texts.front(), map_message(server.game.world.name));
    EXPECT_FALSE(has_text(texts, print_message("no vote is running")));
    EXPECT_EQ(server.host.clients[0].name, "bob");
}

}  // namespace
}  // namespace varlo::test
