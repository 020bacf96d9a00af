// The client spectates a real dedicated server on loopback while another
// player, a test GameClient, plays there: the server's answer brings the
// spectating hint, and following that player moves the view to him. The test types into the client by rewriting its autoexec.cfg,
// which the client's console runs again whenever the file changes.

#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/game_client.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::write_file;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

TEST(ClientSpectate, SpectatePrintsTheHintAndFollowingViewsFromThePlayer) {
    TempFolder server_home;
    TempFolder client_home;
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    ASSERT_TRUE(listening) << server.rest_of_output(1s);
    const std::uint16_t port =
        static_cast<std::uint16_t>(std::stoul(listening->substr(std::string_view("listening on udp port ").size())));
    const std::string address = "127.0.0.1:" + std::to_string(port);

    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    write_file(autoexec, "echo ready\n");
    ClientProcess client(
        client_home.path(), {"+set", "name", "watcher", "+connect", address},
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    ASSERT_TRUE(client.line_starting("connected to " + address + " as client 0", 120s)) << client.rest_of_output(1s);

    std::unique_ptr<GameClient> player = GameClient::open(port, "target");
    const auto joined = std::chrono::steady_clock::now() + 30s;
    while ((!player->connected() || player->latest() == nullptr) && std::chrono::steady_clock::now() < joined) {
        player->poll();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(player->connected() && player->latest() != nullptr);

    // The player keeps its connection alive while the client is driven.
    const auto wait_for = [&](std::string_view prefix) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            player->poll();
            player->send(UserCmd{});
            if (client.line_starting(prefix, 20ms)) return true;
        }
        return false;
    };

    write_file(autoexec, "spectate\n");
    ASSERT_TRUE(wait_for("spectating: mouse1 / mouse2 follow the next / previous player, space switches the view, "
                         "join to play"))
        << client.rest_of_output(1s);

    // Following the only player puts the view where he stands.
    write_file(autoexec, "follow next\nwait 100\ncapture followed\n");
    ASSERT_TRUE(wait_for("capture saved")) << client.rest_of_output(1s);
    std::ifstream in(client_home / ".varlo/captures/followed.txt");
    const std::string stats((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch position;
    std::smatch other;
    ASSERT_TRUE(std::regex_search(stats, position, std::regex("\nposition: (\\S+) (\\S+) (\\S+)\n"))) << stats;
    ASSERT_TRUE(std::regex_search(stats, other, std::regex("\nother_players: 1@(-?[0-9]+),(-?[0-9]+),(-?[0-9]+)\n")))
        << stats;
    for (std::size_t axis = 1; axis <= 3; ++axis) {
        EXPECT_NEAR(std::stof(position[axis].str()), std::stof(other[axis].str()), 1.0f) << stats;
    }
    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s));
    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
}

}  // namespace
}  // namespace varlo::test
