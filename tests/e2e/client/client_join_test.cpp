// The client joins a real dedicated server from its command line, shows the
// server's chat, sends its own, and leaves: the server's log says so. The
// test types into the client by rewriting its autoexec.cfg, which the
// client's console runs again whenever the file changes.

#include <cstdlib>
#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/captured_picture.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/game_client.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::write_file;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

// Polls the watcher until it heard a text the predicate accepts.
template <typename Accept>
bool heard_within(GameClient& watcher, Accept accept, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        watcher.poll();
        for (const std::string& text : watcher.reliable_texts()) {
            if (accept(text)) return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST(ClientJoin, ConnectsChatsBothWaysAndLeaves) {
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
        client_home.path(), {"+set", "name", "joiner", "+connect", address},
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    ASSERT_TRUE(client.line_starting("connecting to " + address + "...", 120s)) << client.rest_of_output(1s);
    ASSERT_TRUE(client.line_starting("connected to " + address + " as client 0", 60s)) << client.rest_of_output(1s);
    ASSERT_TRUE(server.line_starting("joiner connected (client 0"));

    std::unique_ptr<GameClient> watcher = GameClient::open(port, "watcher");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!watcher->connected() && std::chrono::steady_clock::now() < deadline) {
        watcher->poll();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(watcher->connected());

    server.write("say hello\n");
    EXPECT_TRUE(client.line_starting("server: hello", 30s)) << client.rest_of_output(1s);

    write_file(autoexec, "say hi\n");
    EXPECT_TRUE(heard_within(
        *watcher, [](const std::string& text) { return text.starts_with("chat joiner\t") && text.ends_with("\thi"); },
        30s));

    write_file(autoexec, "disconnect\n");
    EXPECT_TRUE(client.line_starting("disconnected", 30s)) << client.rest_of_output(1s);
    EXPECT_TRUE(server.line_starting("joiner disconnected (client 0): left", 30s)) << server.rest_of_output(1s);

    client.send_signal(SIGTERM);
    const std::optional<ProcessEnd> end = client.wait(60s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
}

// Started without --menu, a connection to a port where no server answers
// fails and stays; the console opens to say why, and no HUD is drawn over
// the picture (its health would read a red 0, like a death).
TEST(ClientJoin, AFailedConnectionOpensTheConsoleAndShowsNoHud) {
    TempFolder client_home;
    // Nothing listens on the discard port: the join goes nowhere off this
    // machine (and the backend is the helper's refusing loopback port).
    const std::string nobody = "127.0.0.1:9";
    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    write_file(autoexec, "echo ready\n");
    ClientProcess client(
        client_home.path(), {"+connect", nobody},
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    ASSERT_TRUE(client.line_starting("disconnected: no response from the server", 120s))
        << client.rest_of_output(1s);
    write_file(autoexec, "capture failed\n");
    ASSERT_TRUE(client.line_starting("capture saved:", 60s)) << client.rest_of_output(1s);

    const std::filesystem::path captures = client_home / ".varlo/captures";
    std::ifstream text(captures / "failed.txt");
    const std::string report{std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()};
    EXPECT_NE(report.find("\nconsole_open: true\n"), std::string::npos) << report;
    const Picture picture = read_picture(captures / "failed.png");
    ASSERT_GT(picture.width, 0);
    // The health number's corner: none of the low health's red.
    const int red = picture.count_where(0, picture.height * 85 / 100, picture.width / 8, picture.height,
                                        [](std::array<int, 3> p) {
                                            return std::abs(p[0] - 255) <= 25 && std::abs(p[1] - 70) <= 25 &&
                                                   std::abs(p[2] - 60) <= 25;
                                        });
    EXPECT_LT(red, 20) << "a HUD over the failed connection";

    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s));
}

}  // namespace
}  // namespace varlo::test
