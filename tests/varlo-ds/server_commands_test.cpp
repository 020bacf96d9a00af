#include "varlo-ds/server_commands.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "tests/varlo-ds/server_fixture.hpp"

namespace varlo {
namespace {

using Lines = std::vector<std::string>;

TEST(ServerCommands, RegistersTheFiveCommandsWithTheirHelp) {
    Console console("cfg");
    register_server_commands(console);
    EXPECT_EQ(console.commands, (std::unordered_map<std::string, std::string>{
                                    {"quit", "stop the server"},
                                    {"status", "show tick rate, tick timing and connected players"},
                                    {"kick", "remove a player: kick <client number>"},
                                    {"say", "send a chat message to everyone: say <text>"},
                                    {"map", "change map: map <name> (square = the test map)"},
                                }));
}

TEST(StatusHeader, ShowsTheRateTheTicksAndTheWorkWithFourDecimals) {
    TickStats stats;
    stats.ticks_last_second = 250;
    stats.work_avg_ms = 0.01234;
    stats.work_max_ms = 1.5;
    EXPECT_EQ(status_header("square", 250, stats),
              "map square | tickrate 250 | ticks last second 250 | tick work avg 0.0123 ms, max 1.5000 ms");
    EXPECT_EQ(status_header("dm6", 62.5f, TickStats{}),
              "map dm6 | tickrate 62.5 | ticks last second 0 | tick work avg 0.0000 ms, max 0.0000 ms");
}

class StatusCommand : public test::StartedServerTest {};

TEST_F(StatusCommand, ShowsTheTickRateAsTheLoopRunsIt) {
    const std::map<std::string, std::string> shown{
        {"nan", "250"}, {"inf", "250"}, {"word", "1"}, {"5000", "1000"}, {"0.5", "1"}, {"62.5", "62.5"}};
    DedicatedServer& started = start();
    for (const auto& [text, rate] : shown) {
        set_cvar(started.console, started.cvars.game.tickrate, text);
        forget_output();
        EXPECT_TRUE(handle_server_command(started, {"status", {}}, clock.now()));
        EXPECT_EQ(output(), Lines{"map square | tickrate " + rate +
                                  " | ticks last second 0 | tick work avg 0.0000 ms, max 0.0000 ms"})
            << text;
    }
}

TEST_F(StatusCommand, OtherCommandsKeepTheLoopGoingAndOnlyQuitEndsIt) {
    DedicatedServer& started = start();
    for (const GameCommand& command :
         std::vector<GameCommand>{{"kick", {"0"}}, {"say", {"hi"}}, {"map", {}}, {"map", {"dm6"}}}) {
        EXPECT_TRUE(handle_server_command(started, command, clock.now())) << command.name;
    }
    forget_output();
    EXPECT_TRUE(handle_server_command(started, {"restart", {}}, clock.now()));
    EXPECT_TRUE(output().empty());
    EXPECT_FALSE(handle_server_command(started, {"quit", {"now"}}, clock.now()));
}

}  // namespace
}  // namespace varlo
