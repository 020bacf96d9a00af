// Practice bots on a server: the whole client connected to a real server on
// loopback adds bots that join it as clients of their own, hands them the
// player's command every frame, and kicks them newest first.

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/net_server.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/local_game/bot_commands.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/connection_commands.hpp"
#include "varlo/online/frame_situation.hpp"
#include "varlo/online/practice_bots_step.hpp"
#include "varlo/online/server_messages.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;
using Lines = std::vector<std::string>;

// The server has no thread of its own: it only gets to read its socket when until_connected polls
// it by hand. After the handshake the tests look at the bots as the client's own records in
// server_view.bots.
class OnlineBots : public ::testing::Test {
protected:
    void SetUp() override {
        UdpSocket socket = test::bound_loopback_socket();
        // The port has to be read here, because the socket is moved into the server on the next
        // line.
        const std::uint16_t port = socket.local_address()->port;
        server.emplace(create_net_server(std::move(socket), 8, std::string(version_tag), port).value());
        address = "127.0.0.1:" + std::to_string(port);
        app = harness.started();
        ASSERT_NE(app, nullptr);
        app->frame_start = harness.clock.now();
        add_connection_commands(handlers);
        add_bot_commands(handlers);
    }

    // Returns only what this one command printed: the console is counted before the handler runs
    // and the earlier lines are cut off.
    Lines run(const std::string& name, std::vector<std::string> args = {}) {
        settle_situation(*app);
        const std::size_t before = console_lines(*app).size();
        handlers.at(name)(*app, GameCommand{name, std::move(args)});
        const Lines lines = console_lines(*app);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // Takes turns between the client's step and the server's poll, with at least 1 ms between
    // rounds, so a handshake that never finishes fails after 2000 rounds instead of hanging. A
    // client that has gone away ends the loop early too.
    void until_connected() {
        for (int round = 0; round < 2000; ++round) {
            const NetClient* client = online_client(app->server_view);
            if (client == nullptr || client->is_connected()) break;
            server_input_step(*app);
            (void)poll_server_socket(*server, app->frame_start);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(online_client(app->server_view) && online_client(app->server_view)->is_connected());
    }

    // Members are destroyed in reverse order, so the app goes before the server and the harness it
    // was started from.
    ClientHarness harness;
    std::optional<NetServer> server;
    std::string address;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
};

TEST_F(OnlineBots, BotsJoinTheServerAsFightersOrTargetsAndLeaveNewestFirst) {
    run("connect", {address});
    // Nothing has been polled since connect, so the handshake is still open and the bot is
    // refused.
    EXPECT_EQ(run("addbot"), Lines{"bots join the server you're on: connect to one first"});
    until_connected();
    EXPECT_EQ(run("addbot", {"keel"}), Lines{"added bot1"});
    // Sent between two addbots on purpose: bot1 shows the mode reaching a bot already there, bot2
    // shows a later one taking it over.
    EXPECT_EQ(run("botmoveset", {"2"}), Lines{"bots: mirroring you"});
    EXPECT_EQ(run("addbot"), Lines{"added bot2"});
    // Set by hand. It turns the next bot into a target that gets a fight_move.
    app->server_view.practice_server = true;
    EXPECT_EQ(run("addbot"), Lines{"added bot3: a target that strafes, jumps and slides, and never shoots"});
    std::vector<PracticeBot>& bots = app->server_view.bots;
    ASSERT_EQ(bots.size(), 3u);
    EXPECT_TRUE(bots[0].target_seeking);
    EXPECT_EQ(bots[0].aim_wobble, 3.0f);
    EXPECT_EQ(bots[0].mirror_mode, MirrorMode::mirror) << "botmoveset reaches the bots already there";
    EXPECT_EQ(bots[1].mirror_mode, MirrorMode::mirror);
    ASSERT_TRUE(bots[2].fight_move.has_value());
    // The third bot's seed is 103 times the constant, wrapped to 64 bits; setting the lowest bit
    // keeps it from being zero.
    EXPECT_EQ(bots[2].fight_move->rng, ((3u + 100u) * 0x9e3779b97f4a7c15ULL) | 1);

    UserCmd command;
    command.forward = 127;
    command.duration_us = 16000;
    online_bots_step(*app, command);
    for (const PracticeBot& bot : bots) {
        EXPECT_EQ(bot.human_command.forward, 127);
        // The movement is handed on but the duration is not: 16000 goes in and 0 is kept.
        EXPECT_EQ(bot.human_command.duration_us, 0u);
        EXPECT_TRUE(bot.human_known);
        EXPECT_EQ(bot.human_number, 0);
    }
    EXPECT_EQ(run("kickbot", {"all"}), (Lines{"kicked bot3", "kicked bot2", "kicked bot1"}));
    EXPECT_TRUE(bots.empty());
}

}  // namespace
}  // namespace varlo
