// varlo-ds as a process with a full room of far-away players and one near
// player who sends every client command as fast as its connection carries
// them: the server's answers to that player's commands never get anyone
// else dropped.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/game_texts.hpp"
#include "tests/e2e/server_process.hpp"
#include "tests/support/game_client.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::GameClient;
using test::GameClients;

// 31 characters of three bytes each, different for each player.
std::string long_three_byte_name(std::size_t index) {
    static const std::vector<std::string> last{"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し"};
    std::string name;
    for (int i = 0; i < 30; ++i) name += "€";
    return name + last.at(index);
}

const auto idle = [](GameClient&) { return std::optional(UserCmd{.duration_us = 4000}); };

// Twelve players with the longest names of three-byte characters.
class CrowdedServer : public test::DedicatedServerProcess {
protected:
    test::ProgramProcess& fill_the_room() {
        test::ProgramProcess& server = start({"+sv_maxclients", "12"});
        const std::uint16_t port = listening_port(server);
        for (std::size_t i = 0; i < 12; ++i) names.push_back(long_three_byte_name(i));
        EXPECT_TRUE(test::join_clients(clients, port, names, idle));
        return server;
    }

    std::vector<std::string> names;
    GameClients clients;
};

// The reads of a server that prints a lot must keep its output pipe from
// filling up.
void drain(test::ProgramProcess& server) {
    for (int i = 0; i < 200 && server.next_line(0ms); ++i) {
    }
}

TEST_F(CrowdedServer, OnePlayersCommandFloodDropsNobodyElse) {
    test::ProgramProcess& server = fill_the_room();
    ASSERT_EQ(clients.size(), 12u);
    GameClient& flooder = *clients[0];
    for (std::size_t i = 1; i < clients.size(); ++i) clients[i]->set_latency(150ms);
    const std::string victim = names[1];
    const std::string victim_slot = std::to_string(clients[1]->slot().value());
    const std::string relay = "sendconfig 1/1 " + std::string(850, 'c') + " " + victim;
    const std::vector<std::string> commands{
        "join",
        "spectate",
        "callvote kick " + victim_slot,
        "vote yes",
        "vote no",
        "say hello",
        "competitive 1",
        "competitive 0",
        "sens 1.5 800",
        "follow " + victim_slot,
        "freefly",
        "respawn",
        "no such command",
    };
    std::size_t next = 0;
    const auto flood = [&](GameClient& client) {
        if (&client == &flooder) {
            // Relays are the heaviest: one every step, the other commands
            // in turn beside it.
            flooder.send_text(relay);
            for (int i = 0; i < 3; ++i) flooder.send_text(commands[next++ % commands.size()]);
            drain(server);
        }
        return std::optional(UserCmd{.duration_us = 4000});
    };
    const auto someone_else_dropped = [&] {
        for (std::size_t i = 1; i < clients.size(); ++i) {
            if (!clients[i]->connected()) return true;
        }
        return false;
    };
    EXPECT_FALSE(test::play_until(clients, flood, someone_else_dropped, 30s));
    for (std::size_t i = 1; i < clients.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(clients[i]->connected());
        EXPECT_EQ(clients[i]->disconnect_reason(), std::nullopt);
    }
    // The flood did press on the receivers: the relays were held back.
    EXPECT_TRUE(flooder.heard_prefix("print " + victim + " is still receiving earlier messages"));
    server.write("quit\n");
    expect_exit(server, 0);
}

// The rows of the newest complete scoreboard the client heard: a "scores"
// and the "scores+" messages after it.
std::size_t scoreboard_rows(const GameClient& client) {
    std::size_t rows = 0;
    std::optional<std::size_t> complete;
    for (const std::string& text : client.reliable_texts()) {
        const bool first = text == "scores" || text.starts_with("scores\n");
        const bool more = text.starts_with("scores+\n");
        if (first) {
            if (rows > 0) complete = rows;
            rows = 0;
        }
        if (!first && !more) {
            if (rows > 0) complete = rows;
            continue;
        }
        ScoreLines lines(text);
        lines.next();
        while (parse_score_row(lines)) ++rows;
    }
    return complete.value_or(0);
}

TEST_F(CrowdedServer, EveryPlayerOfAFullRoomIsOnTheScoreboard) {
    test::ProgramProcess& server = fill_the_room();
    ASSERT_EQ(clients.size(), 12u);
    const auto all_see_everyone = [&] {
        for (const auto& client : clients) {
            if (scoreboard_rows(*client) != 12) return false;
        }
        return true;
    };
    EXPECT_TRUE(test::play_until(clients, idle, all_see_everyone, 10s));
    for (const auto& client : clients) EXPECT_TRUE(client->heard_prefix("scores+\n"));
    server.write("quit\n");
    expect_exit(server, 0);
}

}  // namespace
}  // namespace varlo
