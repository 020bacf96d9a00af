// The main loop's passes on a fake clock around a real start-up: the tick
// accounting, the step order, and the host's work between ticks against
// real sockets on loopback.

#include "varlo-ds/main_loop.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/net_client.hpp"
#include "net/server_query.hpp"
#include "game/wire.hpp"
#include "server/host/client_input.hpp"
#include "server/host/spectating.hpp"
#include "server/sim/player_commands.hpp"
#include "server/sim/game_time.hpp"
#include "tests/net/raw_client.hpp"
#include "tests/varlo-ds/server_fixture.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using test::text_of;

class MainLoop : public test::StartedServerTest {
protected:
    MainLoop() {
        steps.backend = [this](DedicatedServer&, Instant) { order.push_back("backend"); };
        steps.after_ticks = [this](DedicatedServer& ticked, Instant) {
            order.push_back("after " + std::to_string(ticked.game.tick_count));
        };
    }

    // Passes until the fake clock has moved on by at least `length`; the
    // ticks they ran.
    std::uint64_t run_for(std::chrono::nanoseconds length) {
        const Instant until = clock.now() + length;
        std::uint64_t ticks = 0;
        while (clock.now() < until) ticks += pass().ticks;
        return ticks;
    }

    SocketAddress server_address() const { return SocketAddress::ipv4({127, 0, 0, 1}, server->port); }

    std::vector<std::string> order;  // what the steps saw, in order
};

TEST_F(MainLoop, APassWithNoTickDueServesTheHostButSendsNoSnapshots) {
    start();
    test::RawPeer peer;
    peer.send(server_address(), getinfo_packet(5));
    const Instant begin = clock.now();
    PassResult result = pass();
    EXPECT_TRUE(result.go_on);
    EXPECT_EQ(result.ticks, 0u);
    EXPECT_EQ(order, Lines{"backend"});
    // The host answered the query, and went on every millisecond until the
    // first tick was due 4 ms later.
    std::vector<std::vector<uint8_t>> answers = peer.receive_waiting_now();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(text_of(answers[0]).starts_with(text_of(info_packet(5, "")))) << text_of(answers[0]);
    EXPECT_EQ(result.host_updates, 5u);
    EXPECT_EQ(clock.now() - begin, 4ms);
    // Every step slept all but its last half millisecond.
    EXPECT_EQ(clock.slept, 4 * 500us);
    EXPECT_EQ(server->game.clock, GameTime{});
}

TEST_F(MainLoop, EachPassRunsTheTicksDueThenTheAfterTickStepOnce) {
    start();
    pass();
    order.clear();
    clock.time += 10ms;  // 14 ms owed: three ticks, 2 ms left over
    PassResult result = pass();
    EXPECT_EQ(result.ticks, 3u);
    EXPECT_EQ(order, (Lines{"backend", "after 3"}));
    EXPECT_EQ(server->loop.tick_budget, 2ms);
    EXPECT_EQ(server->game.clock, (GameTime{.seconds = 0, .nanoseconds = 12'000'000}));
}

TEST_F(MainLoop, AStallOfTwoSecondsCostsAtMostAQuarterSecondOfTicks) {
    start();
    pass();
    pass();
    ASSERT_EQ(server->game.tick_count, 1u);
    clock.time += 2s;
    const Instant stalled = clock.now();
    PassResult result = pass();
    EXPECT_EQ(result.ticks, 62u);
    EXPECT_EQ(server->game.tick_count, 63u);
    EXPECT_EQ(server->loop.tick_budget, 2ms);
    // The next tick is due when the budget has grown by the 2 ms it lacks.
    EXPECT_EQ(clock.now() - stalled, 2ms);
    // 1.75 s of the stall are never ticked.
    EXPECT_EQ(server->game.clock, (GameTime{.seconds = 0, .nanoseconds = 63 * 4'000'000}));
}

TEST_F(MainLoop, TheStallTimeNeverTickedIsGivenBackToThePlayersCommandTime) {
    start();
    pass();
    pass();
    server->game.players.resize(2);
    Player& long_playing = server->game.players[0].emplace();
    long_playing.command_time_us = 5'000'000;
    Player& new_one = server->game.players[1].emplace();
    new_one.command_time_us = 300'000;
    server->host.clients[1].spectator.command_time_us = 2'000'000;
    clock.time += 2s;
    pass();
    // The stall and what was owed before it come to 2.004 s, of which 0.25 s
    // are ticked: the other 1.754 s are given back.
    EXPECT_EQ(server->game.players[0]->command_time_us, 3'246'000u);
    EXPECT_EQ(server->game.players[1]->command_time_us, 0u);
    EXPECT_EQ(server->host.clients[1].spectator.command_time_us, 246'000u);
    // An ordinary pass owes no more than it ticks and gives nothing back.
    clock.time += 10ms;
    pass();
    EXPECT_EQ(server->game.players[0]->command_time_us, 3'246'000u);
}

// One client's input, fed right after each pass's ticks as the packets that
// arrived meanwhile would be: the commands it sent, at most sixteen a
// message, and the command time the server took from them.
struct InputFeed {
    std::size_t slot = 0;
    Instant started;
    std::uint32_t duration_us = 0;
    bool flood = false;  // one full message a pass, whatever the time
    std::uint32_t sent = 0;
    std::uint64_t sent_us = 0;
    std::uint64_t taken_us = 0;

    std::uint64_t used_us(const DedicatedServer& server) const {
        if (const Player* playing = player(server.game, slot)) return playing->command_time_us;
        return server.host.clients[slot].spectator.command_time_us;
    }

    void send_due(DedicatedServer& server, Instant now) {
        const auto due_us = static_cast<std::uint64_t>((now - started).count() / 1000);
        for (bool first = true; flood ? first : sent_us + duration_us <= due_us; first = false) {
            InputMessage message;
            while (message.commands.size() < max_accepted_commands && (flood || sent_us + duration_us <= due_us)) {
                message.commands.push_back({.number = ++sent, .cmd = {.duration_us = duration_us}});
                sent_us += duration_us;
            }
            const std::uint64_t before = used_us(server);
            handle_client_input(server.host, server.game, server.console, slot, write_input_message(message));
            taken_us += used_us(server) - before;
        }
    }
};

TEST_F(MainLoop, AfterAOneSecondStallNoCommandSentAtTheClientsRateIsDropped) {
    start();
    std::vector<InputFeed> feeds;
    steps.after_ticks = [&feeds](DedicatedServer& ticked, Instant now) {
        for (InputFeed& feed : feeds) feed.send_due(ticked, now);
    };
    join("Anna");
    ASSERT_NE(player(server->game, 0), nullptr);
    feeds.push_back({.slot = 0, .started = clock.now(), .duration_us = 4000});
    run_for(500ms);

    // A camera flies on as fast as it may, from well before the stall.
    join("Cam");
    std::vector<std::string> log;
    handle_spectate(server->host, server->game, 1, clock.now(), log);
    ASSERT_EQ(server->host.clients[1].spectator.mode, SpectatorMode::free_flight);
    feeds.push_back({.slot = 1, .started = clock.now(), .duration_us = max_camera_command_us, .flood = true});
    run_for(300ms);

    // A player who joined a tenth of a second before the stall, sending
    // 8 ms commands.
    join("Bert");
    ASSERT_NE(player(server->game, 2), nullptr);
    feeds.push_back({.slot = 2, .started = clock.now(), .duration_us = 8000});
    run_for(100ms);

    clock.time += 1s;
    pass();
    run_for(300ms);

    for (const std::size_t playing : {0u, 2u}) {
        const InputFeed& feed = feeds[playing];
        EXPECT_GT(feed.sent_us, 1'300'000u) << feed.slot;
        EXPECT_EQ(feed.taken_us, feed.sent_us) << feed.slot;
    }
    // The camera covered no more than the real time since it started plus
    // the allowance (within the tick the clock was part way through), though
    // it asked for far more.
    const InputFeed& camera = feeds[1];
    const auto flown_for_us = static_cast<std::uint64_t>((clock.now() - camera.started).count() / 1000);
    EXPECT_GT(camera.sent_us, 10 * flown_for_us);
    EXPECT_LE(camera.taken_us, flown_for_us + command_time_allowance_us + 4000);
    EXPECT_GE(camera.taken_us, flown_for_us);
}

TEST_F(MainLoop, RunsAtTheTickRateAndCountsTheTicksOfTheLastSecond) {
    struct Case {
        const char* tickrate;
        std::uint64_t ticks_per_second;
    };
    for (const Case& c : {Case{"250", 250}, Case{"5000", 1000}, Case{"0", 1}, Case{"-20", 1}, Case{"fast", 1},
                          Case{"nan", 250}, Case{"inf", 250}, Case{"100", 100}}) {
        server.reset();
        start({"+sv_tickrate", c.tickrate});
        run_for(1s);
        EXPECT_EQ(run_for(1s), c.ticks_per_second) << c.tickrate;
        EXPECT_EQ(server->loop.stats.ticks_last_second, c.ticks_per_second) << c.tickrate;
    }
}

TEST_F(MainLoop, StatusShowsTheTicksOfTheLastSecond) {
    start();
    run_for(1100ms);
    forget_output();
    type({"  status  "});
    pass();
    Lines lines = output();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "] status");
    EXPECT_TRUE(lines[1].starts_with("map square | tickrate 250 | ticks last second 250 | tick work avg "))
        << lines[1];
}

TEST_F(MainLoop, AllTypedLinesRunInOnePassAndTheirServerCommandsAfterThem) {
    start();
    forget_output();
    type({"", "   ", "sv_tickrate 125", "sv_tickrate", "status", "quit", "status"});
    PassResult result = pass();
    EXPECT_FALSE(result.go_on);
    EXPECT_EQ(result.ticks, 0u);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(output(), (Lines{
                            "] sv_tickrate 125",
                            "] sv_tickrate",
                            "\"sv_tickrate\" is \"125\" (default \"250\")  server ticks per second (1-1000); 250 = "
                            "one tick per 4 ms movement step",
                            "] status",
                            "] quit",
                            "] status",
                            "map square | tickrate 125 | ticks last second 0 | tick work avg 0.0000 ms, max "
                            "0.0000 ms",
                        }));
}

TEST_F(MainLoop, TheStartsCommandsRunFirstAndTheConsoleFrameAfterTypedLines) {
    testing::write_file(cfg_file("server.cfg"), "echo config; status\n");
    start({"+echo", "command line"});
    forget_output();
    type({"echo typed; wait; echo after the wait"});
    pass();
    Lines lines = output();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "] echo typed; wait; echo after the wait");
    EXPECT_EQ(lines[1], "typed");
    // The console frame counted the wait down and ran the rest; then the
    // command the config left pending ran.
    EXPECT_EQ(lines[2], "after the wait");
    EXPECT_TRUE(lines[3].starts_with("map square | ")) << lines[3];
}

TEST_F(MainLoop, AChangedConfigIsRunAgain) {
    testing::write_file(cfg_file("server.cfg"), "set sv_hostname one\n");
    start();
    pass();
    testing::write_file(cfg_file("server.cfg"), "sv_hostname two\n");
    std::filesystem::last_write_time(cfg_file("server.cfg"),
                                     std::filesystem::last_write_time(cfg_file("server.cfg")) + 1s);
    clock.time += 300ms;
    forget_output();
    pass();
    EXPECT_EQ(output().front(), "reloading " + cfg_file("server.cfg").string());
    EXPECT_EQ(cvar("sv_hostname").value, "two");
}

TEST_F(MainLoop, TheSimulatorTakesTheTestingCvarsEveryPass) {
    start({"+net_fakelag", "250", "+net_fakejitter", "-5", "+net_fakeloss", "250"});
    pass();
    EXPECT_EQ(server->host.net.simulator.latency, 250ms);
    EXPECT_EQ(server->host.net.simulator.jitter, 0ms);
    EXPECT_EQ(server->host.net.simulator.loss, 1.0f);
    type({"net_fakelag nan", "net_fakeloss 12.5"});
    pass();
    EXPECT_EQ(server->host.net.simulator.latency, 0ms);
    EXPECT_EQ(server->host.net.simulator.loss, 0.125f);
}

// A real client joins through the host's work between ticks, shows in
// status and hears the reason when the server quits.
TEST_F(MainLoop, AClientJoinsShowsInStatusAndIsToldOfTheShutdown) {
    start();
    Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(server->port), "Anna",
                                               std::string(version_tag), generate_keypair(), std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    NetClient& client = *opened;
    for (int i = 0; i < 200 && !client.is_connected(); ++i) {
        client.poll(clock.now());
        pass();
    }
    ASSERT_TRUE(client.is_connected());
    for (int i = 0; i < 20; ++i) {
        client.poll(clock.now());
        pass();
    }
    forget_output();
    type({"status"});
    pass();
    Lines lines = output();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("  client 0: Anna (not signed in)  ping ")) << lines[2];

    type({"quit"});
    EXPECT_FALSE(pass().go_on);
    std::vector<NetEvent> received = client.poll(clock.now());
    ASSERT_FALSE(received.empty());
    const auto* disconnected = std::get_if<NetEvent::Disconnected>(&received.back().value);
    ASSERT_NE(disconnected, nullptr);
    EXPECT_EQ(disconnected->reason, "server ended the connection: server shut down");
    EXPECT_FALSE(server->host.net.is_occupied(0));
}

// A stop request from the system runs quit before anything else of the
// pass: the lines typed in the same pass are not taken, the client hears the
// shutdown, and the loop ends.
TEST_F(MainLoop, AStopRequestRunsQuitFirst) {
    start();
    std::size_t anna = join("Anna");
    bool requested = false;
    steps.stop_request = [&]() -> std::optional<std::string_view> {
        if (requested) return "SIGTERM";
        return std::nullopt;
    };
    EXPECT_TRUE(pass().go_on);
    requested = true;
    forget_output();
    order.clear();
    type({"echo typed"});
    EXPECT_FALSE(pass().go_on);
    EXPECT_EQ(output(), Lines{"SIGTERM: shutting down"});
    EXPECT_TRUE(order.empty());
    poll_clients();
    EXPECT_EQ(disconnect_reason(anna), "server ended the connection: server shut down");
    EXPECT_FALSE(server->host.net.is_occupied(0));
}

}  // namespace
}  // namespace varlo
