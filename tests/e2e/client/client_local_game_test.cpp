// The client's local game as a player runs it: a real map of the free game
// data loaded from the command line into an offline practice game with a
// bot, and a held key moving the player through the local game's ticks.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::test {
namespace {

using varlo::testing::append_file;
using varlo::testing::file_text;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

const std::vector<EnvironmentChange> client_environment{
    {"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}};

// The value of one "key: value" line of a capture's stats.
std::optional<std::string> stat(const std::string& text, std::string_view key) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("\n" + std::string(key) + ": ([^\n]*)\n"))) return std::nullopt;
    return match[1].str();
}

// A HOME whose qlpath.txt names a classic folder of links to the free
// game data's pk3s; none when the data is not fetched.
std::optional<std::string> with_classic_folder(const TempFolder& home) {
    std::vector<std::filesystem::path> pk3s;
    for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
        const std::optional<std::filesystem::path> pk3 = varlo::testing::game_pk3(name);
        if (!pk3) return varlo::testing::missing_game_data(name);
        pk3s.push_back(*pk3);
    }
    const std::filesystem::path classic = varlo::testing::make_classic_folder(home / "classic", pk3s);
    std::filesystem::create_directories(home / ".varlo");
    std::ofstream(home / ".varlo/qlpath.txt") << classic.string();
    return std::nullopt;
}

TEST(ClientLocalGame, ARealMapInPracticeWithABotTicksTwoHundredFiftyTimesASecond) {
    TempFolder home;
    if (std::optional<std::string> missing = with_classic_folder(home)) GTEST_SKIP() << *missing;
    ClientProcess client(home.path(),
                         {"+set", "g_mode", "practice", "+map", "pul1duel-oa", "+addbot", "+wait", "500", "+capture",
                          "a", "+wait", "1", "+quit"},
                         client_environment);
    const std::string output = client.rest_of_output(180s);
    const std::optional<ProcessEnd> end = client.wait(30s);
    ASSERT_TRUE(end.has_value()) << output;
    EXPECT_EQ(end->exit_status, 0) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("\nloaded pul1duel-oa: [0-9]+ brushes, [0-9]+ surfaces, [0-9]+ "
                                                     "spawn points\n")))
        << output;
    EXPECT_NE(output.find("\npractice: f saves a checkpoint, r goes back to it; timescale 0.25 = slow motion; addbot "
                          "= a target to track\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("\nadded a practice bot: it strafes, jumps and slides, and never shoots\n"), std::string::npos)
        << output;
    const std::string stats = file_text(home / ".varlo/captures/a.txt");
    EXPECT_EQ(stat(stats, "map"), "pul1duel-oa") << stats;
    // The figures count whole seconds of game time, so once a second of it
    // has passed they say 250 however unevenly the frames came.
    const std::optional<std::string> tick = stat(stats, "server_tick");
    ASSERT_TRUE(tick.has_value()) << stats;
    ASSERT_GE(std::stoull(*tick), 250u) << "500 frames ran in less than a second of game time\n" << stats;
    EXPECT_EQ(stat(stats, "ticks_last_second"), "250") << stats;
}

TEST(ClientLocalGame, AMapTypedIntoTheServerLoadsInTheConnectedClient) {
    TempFolder server_home;
    TempFolder client_home;
    if (std::optional<std::string> missing = with_classic_folder(server_home)) GTEST_SKIP() << *missing;
    ASSERT_FALSE(with_classic_folder(client_home));
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    ASSERT_TRUE(listening) << server.rest_of_output(1s);
    const std::string address = "127.0.0.1:" + listening->substr(std::string_view("listening on udp port ").size());
    ClientProcess client(client_home.path(), {"+connect", address}, client_environment);
    ASSERT_TRUE(client.line_starting("connected to " + address, 120s)) << client.rest_of_output(1s);
    server.write("map pul1duel-oa\n");
    const std::optional<std::string> loaded = client.line_starting("loaded pul1duel-oa: ", 60s);
    EXPECT_TRUE(loaded) << client.rest_of_output(1s);
    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s));
    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
}

std::optional<std::array<float, 3>> captured_position(const std::filesystem::path& text_file) {
    const std::optional<std::string> position = stat(file_text(text_file), "position");
    if (!position) return std::nullopt;
    std::array<float, 3> xyz{};
    std::istringstream in(*position);
    if (!(in >> xyz[0] >> xyz[1] >> xyz[2])) return std::nullopt;
    return xyz;
}

TEST(ClientLocalGame, HoldingTheForwardKeyRunsThePlayerForward) {
    TempFolder home;
    std::filesystem::create_directories(home / ".varlo/cfg");
    const std::filesystem::path autoexec = home / ".varlo/cfg/autoexec.cfg";
    append_file(autoexec, "// watched\n");
    ClientProcess client(home.path(), {"+setviewpos", "0", "0", "40", "0", "0", "+wait", "30", "+capture", "before"},
                         client_environment);
    const std::string saved = "capture saved: " + (home / ".varlo/captures").string() + "/";
    ASSERT_TRUE(client.line_starting(saved + "before.png", 120s)) << client.rest_of_output(1s);
    const std::optional<std::array<float, 3>> before = captured_position(home / ".varlo/captures/before.txt");
    ASSERT_TRUE(before);
    // The key is held as a player holds it, until the player has run at
    // least 100 units (a busy machine runs fewer frames a second, so the
    // time this takes is not the measure).
    ASSERT_EQ(std::system("xdotool keydown w"), 0);
    std::optional<std::array<float, 3>> after;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    for (int n = 0; std::chrono::steady_clock::now() < deadline; ++n) {
        const std::string name = "held" + std::to_string(n);
        std::ofstream(autoexec, std::ios::binary | std::ios::trunc) << "capture " << name << "\n";
        ASSERT_TRUE(client.line_starting(saved + name + ".png", 60s)) << client.rest_of_output(1s);
        after = captured_position(home / ".varlo/captures" / (name + ".txt"));
        ASSERT_TRUE(after);
        if ((*after)[0] - (*before)[0] > 100.0f) break;
    }
    ASSERT_EQ(std::system("xdotool keyup w"), 0);
    // Facing yaw 0 is facing +x.
    EXPECT_GT((*after)[0] - (*before)[0], 100.0f) << (*before)[0] << " -> " << (*after)[0];
    EXPECT_NEAR((*after)[1], (*before)[1], 1.0f);
    client.send_signal(SIGTERM);
    (void)client.wait(60s);
}

}  // namespace
}  // namespace varlo::test
