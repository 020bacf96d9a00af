/*
 * Checks what start-up leaves behind: the server it builds, its cvars and their overrides, the
 * commands kept for later, the printed lines and the exit status. Most tests write config files
 * into the temporary home first, then call start(), which reads them together with the command
 * line, and then look at the returned server. The last two tests call the helper functions
 * directly, without a server.
 */
#include "varlo-ds/startup.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "net/udp_socket.hpp"
#include "tests/varlo-ds/server_fixture.hpp"

namespace varlo {
namespace {

using Lines = std::vector<std::string>;
using Commands = std::vector<GameCommand>;

class ServerStartup : public test::StartedServerTest {
protected:
    // Matches a whole console line exactly; part of a line doesn't count.
    bool printed(std::string_view line) const {
        const Lines lines = output();
        return std::ranges::find(lines, line) != lines.end();
    }
};

TEST_F(ServerStartup, WithoutSettingsRunsSquareInLgduelWithEightAndEightPlaces) {
    DedicatedServer& started = start();
    Lines lines = output();
    // Stops the test here on a wrong count, since the next lines index into the list.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "varlo-ds 0.0.4-p17");
    EXPECT_EQ(lines[1], "listening on udp port " + std::to_string(started.port));
    EXPECT_NE(started.port, 0);
    // The stored port has to be the one the socket really got, because 0 was asked for.
    EXPECT_EQ(started.host.net.socket.local_address()->port, started.port);
    EXPECT_EQ(started.host.slot_count(), 16u);
    EXPECT_EQ(started.host.max_players, 8u);
    EXPECT_EQ(started.host.max_spectators, 8u);
    EXPECT_EQ(started.game.world.name, "square");
    EXPECT_EQ(started.game.preset.name, "lgduel");
    EXPECT_TRUE(started.game.players.empty());
    EXPECT_EQ(started.game.clock, GameTime{});
    // The mode's values over the registered defaults.
    for (const auto& [name, value] : {std::pair{"g_damage_lg", "3"}, {"g_vampiric", "1"}, {"g_forcerespawn", "3"},
                                      {"g_fightlock", "1"}, {"g_maxhealth", "100"}}) {
        EXPECT_EQ(cvar(name).value, value) << name;
    }
    // The mode sets the value to 3 and leaves the registered default of 8 alone.
    EXPECT_EQ(cvar("g_damage_lg").default_value, "8");
    EXPECT_EQ(cvar("net_port").value, "0");
    EXPECT_EQ(started.startup_overrides, (std::vector<CvarPair>{{"net_port", "0"}}));
    EXPECT_TRUE(started.pending_commands.empty());
    EXPECT_EQ(started.console.cfg_folder, home / ".varlo" / "cfg");
    // Start-up only reads the folder; it must not create it when it is missing.
    EXPECT_FALSE(std::filesystem::exists(home / ".varlo"));
}

TEST_F(ServerStartup, ServerCommandsOfTheConfigAndTheCommandLineWaitForTheFirstPass) {
    testing::write_file(cfg_file("server.cfg"), "status\nmap dm6\n");
    testing::write_file(cfg_file("serverapp.cfg"), "map ztn\n");
    // The commands queue in the order they are met: server.cfg gives status and map dm6, then the
    // command line runs left to right, with serverapp.cfg's map ztn in the place of its exec.
    // Repeated commands are all kept, so three maps and two statuses are waiting.
    DedicatedServer& started = start({"+exec", "serverapp", "+map", "q3dm17", "+status"});
    EXPECT_EQ(started.pending_commands,
              (Commands{{"status", {}}, {"map", {"dm6"}}, {"map", {"ztn"}}, {"map", {"q3dm17"}}, {"status", {}}}));
}

TEST_F(ServerStartup, ConsoleMessagesOfTheCommandLineArePrinted) {
    start({"-console", "+exec", "missing"});
    EXPECT_TRUE(printed("unknown command: console"));
    EXPECT_TRUE(printed("couldn't exec " + cfg_file("missing.cfg").string() + ": No such file or directory"));
}

TEST_F(ServerStartup, AMissingServerConfigIsWatchedAndSaysNothing) {
    DedicatedServer& started = start();
    ASSERT_EQ(started.console.watched_files.size(), 1u);
    EXPECT_EQ(started.console.watched_files[0].path, cfg_file("server.cfg"));
    // A file that isn't there has no modification time, but it keeps its entry in the watch list.
    EXPECT_FALSE(started.console.watched_files[0].modified.has_value());
}

TEST_F(ServerStartup, TheOperatorsSettingsWinOverTheModeTheConfigPicks) {
    // Only cvars whose value differs from lgduel's count as the operator's. g_range_lg is changed
    // to 1000 and survives the switch to practice. g_fightlock is set to the 1 it already had, so
    // practice's 0 replaces it.
    testing::write_file(cfg_file("server.cfg"), "g_mode PRACTICE\ng_range_lg 1000\ng_fightlock 1\n");
    DedicatedServer& started = start();
    EXPECT_EQ(started.game.preset.name, "practice");
    EXPECT_EQ(cvar("g_mode").value, "PRACTICE");
    EXPECT_EQ(cvar("g_range_lg").value, "1000");
    // 1 was already lgduel's value, so the config changed nothing there.
    EXPECT_EQ(cvar("g_fightlock").value, "0");
    EXPECT_EQ(cvar("g_vampiric").value, "0");
    EXPECT_EQ(started.startup_overrides,
              (std::vector<CvarPair>{{"net_port", "0"}, {"g_mode", "PRACTICE"}, {"g_range_lg", "1000"}}));
}

TEST_F(ServerStartup, AnUnknownModeIsNamedAndTheServerStaysInLgduel) {
    DedicatedServer& started = start({"+g_mode", "ffa", "+g_damage_lg", "9"});
    EXPECT_TRUE(printed("no mode called ffa (modes: lgduel, practice); staying in lgduel"));
    EXPECT_EQ(started.game.preset.name, "lgduel");
    // The refused name doesn't stay in the cvar: it goes back to the mode that is really running.
    EXPECT_EQ(cvar("g_mode").value, "lgduel");
    // No override applies after a failed switch; the value set stays.
    EXPECT_EQ(cvar("g_damage_lg").value, "9");
}

TEST_F(ServerStartup, CreatedCvarsAreOverridesToo) {
    DedicatedServer& started = start({"+set", "my_var", "x"});
    EXPECT_EQ(started.startup_overrides, (std::vector<CvarPair>{{"net_port", "0"}, {"my_var", "x"}}));
}

TEST_F(ServerStartup, PlacesAreClampedAndCut) {
    struct Case {
        const char* maxclients;
        const char* maxspectators;
        std::uint64_t players;
        std::uint64_t spectators;
    };
    // Players are held to 1 to 64 and spectators to 0 to 64, with fractions cut, not rounded: 2.9
    // gives 2 and 1.5 gives 1. Text that is no number and nan both give the lowest value, and inf
    // gives the highest.
    const Case cases[] = {{"0", "0", 1, 0}, {"100", "100", 64, 64}, {"2.9", "-3", 2, 0},
                          {"many", "nan", 1, 0}, {"inf", "1.5", 64, 1}};
    for (const Case& c : cases) {
        // Ends the previous case's server before the next one starts; start() would replace it
        // only after the new one is built.
        server.reset();
        DedicatedServer& started = start({"+sv_maxclients", c.maxclients, "+sv_maxspectators", c.maxspectators});
        EXPECT_EQ(started.host.max_players, c.players) << c.maxclients;
        EXPECT_EQ(started.host.max_spectators, c.spectators) << c.maxspectators;
        EXPECT_EQ(started.host.slot_count(), c.players + c.spectators) << c.maxclients;
    }
}

TEST_F(ServerStartup, HostCvarsSetBeforeTheHostRegistersThemKeepTheirValues) {
    // The config runs before the host registers sv_hostname, so `set` creates the cvar.
    // Registering it later adds the default and the flag but must keep the value.
    testing::write_file(cfg_file("server.cfg"), "set sv_hostname \"my server\"\n");
    start();
    EXPECT_EQ(cvar("sv_hostname").value, "my server");
    EXPECT_EQ(cvar("sv_hostname").default_value, "varlo server");
    EXPECT_TRUE(cvar("sv_hostname").registered);
}

TEST_F(ServerStartup, TheRankedKeyIsSecretFromTheStart) {
    // The second line names the cvar without a value, which prints it. That is the line where the
    // key could leak, so it must show (hidden).
    testing::write_file(cfg_file("server.cfg"), "sv_rankedkey s3cret\nsv_rankedkey\n");
    start();
    EXPECT_EQ(cvar("sv_rankedkey").value, "s3cret");
    EXPECT_TRUE(cvar("sv_rankedkey").secret);
    for (const std::string& line : output()) EXPECT_FALSE(line.contains("s3cret")) << line;
    EXPECT_TRUE(printed("\"sv_rankedkey\" is \"(hidden)\" (default \"\")  the backend's secret ranked key "
                        "(VARLO_RANKED_KEY), only on official servers"));
}

// A server already on the port: the start ends with status 1 and leaves
// that server alone.
TEST_F(ServerStartup, ATakenPortEndsTheStartWithStatusOne) {
    // The socket stays open in `taken` until the test ends, which keeps the port busy during the
    // start.
    Result<UdpSocket> taken = UdpSocket::bind(SocketAddress::any(SocketAddress::Family::IPv4, 0));
    ASSERT_TRUE(taken) << taken.error();
    const std::uint16_t port = taken->local_address()->port;
    // Comes after the fixture's own net_port 0 and overrides it.
    Startup started = start_with({"+set", "net_port", std::to_string(port)});
    ASSERT_TRUE(std::holds_alternative<StartupStop>(started));
    EXPECT_EQ(std::get<StartupStop>(started).exit_status, 1);
    EXPECT_EQ(taken->local_address()->port, port);
}

TEST(StartupPairs, ChangedPairsKeepTheOrderOfTheSecondSnapshot) {
    const std::vector<CvarPair> before{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    const std::vector<CvarPair> after{{"a", "1"}, {"b", "5"}, {"c", "3"}, {"d", "4"}};
    // b went from 2 to 5 and d is new, so both are listed with their new values; a and c are
    // unchanged and left out.
    EXPECT_EQ(changed_pairs(before, after), (std::vector<CvarPair>{{"b", "5"}, {"d", "4"}}));
    EXPECT_TRUE(changed_pairs(after, after).empty());
}

// The fraction is cut and the result kept within the bounds, so 64.9 gives 64. NaN has no order,
// so it needs a fixed answer, the lower bound.
TEST(StartupPairs, ClampedWholeNumbers) {
    EXPECT_EQ(clamped_whole(0, 1, 64), 1u);
    EXPECT_EQ(clamped_whole(64.9f, 1, 64), 64u);
    EXPECT_EQ(clamped_whole(2.9f, 1, 64), 2u);
    EXPECT_EQ(clamped_whole(std::numeric_limits<float>::quiet_NaN(), 0, 65535), 0u);
    EXPECT_EQ(clamped_whole(std::numeric_limits<float>::infinity(), 0, 65535), 65535u);
    EXPECT_EQ(clamped_whole(-std::numeric_limits<float>::infinity(), 0, 65535), 0u);
    EXPECT_EQ(clamped_whole(27950.7f, 0, 65535), 27950u);
}

}  // namespace
}  // namespace varlo
