// The client's window as a player started from the launcher sees it, on an
// X server of its own: the launcher's rectangle in the menu, then in a game
// on a real dedicated server the look r_windowmode asks for (measured with
// xwininfo), and exclusive fullscreen entered or refused with the screen's
// mode the desktop's again once the client has gone.

#include <csignal>
#include <cstdio>
#include <memory>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using namespace std::chrono_literals;
using varlo::testing::TempFolder;

std::string command_output(const std::string& command) {
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) return {};
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, got);
    return output;
}

// Width, height, x and y of the client's top-level window ("varlo..." is its
// title), or none while there is none.
struct Geometry {
    int width = 0, height = 0, x = 0, y = 0;
};
std::optional<Geometry> client_window() {
    const std::string tree = command_output("xwininfo -root -children 2>/dev/null");
    static const std::regex line(R"re("varlo[^"]*":\s*\([^)]*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))re");
    std::smatch found;
    if (!std::regex_search(tree, found, line)) return std::nullopt;
    return Geometry{std::stoi(found[1]), std::stoi(found[2]), std::stoi(found[3]), std::stoi(found[4])};
}

// Polls until the window has that size, or the time is up; the last size seen.
std::optional<Geometry> window_becomes(int width, int height, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::optional<Geometry> seen;
    while (std::chrono::steady_clock::now() < deadline) {
        seen = client_window();
        if (seen && seen->width == width && seen->height == height) return seen;
        std::this_thread::sleep_for(50ms);
    }
    return seen;
}

std::string screen_size() {
    static const std::regex dimensions(R"(dimensions:\s+(\d+x\d+) pixels)");
    const std::string info = command_output("xdpyinfo 2>/dev/null");
    std::smatch found;
    return std::regex_search(info, found, dimensions) ? std::string(found[1]) : std::string("unknown");
}

class ClientDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ProgramProcess>(VARLO_DS_PROGRAM, server_home.path(),
                                                  std::vector<std::string>{"+set", "net_port", "0", "+set sv_master \"\""});
        const std::optional<std::string> listening = server->line_starting("listening on udp port ");
        ASSERT_TRUE(listening) << server->rest_of_output(1s);
        address = "127.0.0.1:" + listening->substr(std::string_view("listening on udp port ").size());
    }

    // The client from the launcher's rectangle, joining the server with the
    // window mode set first.
    std::unique_ptr<ProgramProcess> start_client(std::string_view mode, std::string_view resolution = "desktop") {
        return std::make_unique<ClientProcess>(
            client_home.path(),
            std::vector<std::string>{"--menu", "0", "0", "1280", "1024", "+r_windowmode", std::string(mode),
                                     "+r_resolution", std::string(resolution), "+wait", "60", "+connect", address},
            std::vector<EnvironmentChange>{
                {"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    }

    static void stop(ProgramProcess& client) {
        client.send_signal(SIGTERM);
        const std::optional<ProcessEnd> end = client.wait(60s);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exit_status, 0);
    }

    TempFolder server_home;
    TempFolder client_home;
    std::unique_ptr<ProgramProcess> server;
    std::string address;
};

TEST_F(ClientDisplay, TheMenuTakesTheLaunchersRectangleAndAWindowedGameIs1280By720) {
    std::unique_ptr<ProgramProcess> client = start_client("windowed");
    const std::optional<Geometry> menu = window_becomes(1280, 1024, 120s);
    ASSERT_TRUE(menu && menu->width == 1280 && menu->height == 1024) << client->rest_of_output(1s);
    ASSERT_TRUE(client->line_starting("connected to " + address, 60s)) << client->rest_of_output(1s);
    const std::optional<Geometry> game = window_becomes(1280, 720, 30s);
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->width, 1280);
    EXPECT_EQ(game->height, 720);
    // Centred in the 1920 x 1080 screen (there is no window manager's frame).
    EXPECT_EQ(game->x, 320);
    EXPECT_EQ(game->y, 180);
    stop(*client);
}

TEST_F(ClientDisplay, ABorderlessGameCoversTheScreen) {
    std::unique_ptr<ProgramProcess> client = start_client("borderless");
    ASSERT_TRUE(client->line_starting("connected to " + address, 120s)) << client->rest_of_output(1s);
    const std::optional<Geometry> game = window_becomes(1920, 1080, 30s);
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->width, 1920);
    EXPECT_EQ(game->height, 1080);
    EXPECT_EQ(game->x, 0);
    EXPECT_EQ(game->y, 0);
    stop(*client);
}

TEST_F(ClientDisplay, FullscreenIsEnteredOrRefusedAndTheDesktopModeIsBackAfterTheExit) {
    const std::string desktop = screen_size();
    ASSERT_EQ(desktop, "1920x1080");
    std::unique_ptr<ProgramProcess> client = start_client("fullscreen", "1280x1024");
    const std::optional<std::string> line = client->line_starting("exclusive fullscreen", 120s);
    ASSERT_TRUE(line.has_value()) << client->rest_of_output(1s);
    const bool entered = line->starts_with("exclusive fullscreen at ") || *line == "exclusive fullscreen";
    EXPECT_TRUE(entered || line->starts_with("exclusive fullscreen refused (")) << *line;
    stop(*client);
    EXPECT_EQ(screen_size(), desktop);
}

}  // namespace
}  // namespace varlo::test
