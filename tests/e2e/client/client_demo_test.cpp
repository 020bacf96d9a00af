// The client records a demo of a real dedicated server on loopback, leaves,
// and plays the demo back: the capture of a playing frame shows the map.
// The test types into the client by rewriting its autoexec.cfg, which the
// client's console runs again whenever the file changes.

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/demo_file_reader.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::write_file;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

// Waits until the file holds more than `size` bytes.
bool grows_past(const std::filesystem::path& path, std::uintmax_t size, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (std::filesystem::file_size(path, error) > size && !error) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(ClientDemo, RecordsAServerAndPlaysTheDemoBack) {
    TempFolder server_home;
    TempFolder client_home;
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    ASSERT_TRUE(listening) << server.rest_of_output(1s);
    const std::string address = "127.0.0.1:" + listening->substr(std::string_view("listening on udp port ").size());

    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    write_file(autoexec, "echo ready\n");
    ClientProcess client(
        client_home.path(), {"+set", "name", "recorder", "+connect", address},
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    ASSERT_TRUE(client.line_starting("connected to " + address + " as client 0", 120s)) << client.rest_of_output(1s);

    const std::filesystem::path demo = client_home / ".varlo/demos/e2e.vdemo";
    write_file(autoexec, "record e2e\n");
    ASSERT_TRUE(client.line_starting("recording " + demo.string(), 30s)) << client.rest_of_output(1s);
    // Snapshots written past the writer's 8 KiB buffer a few times over.
    ASSERT_TRUE(grows_past(demo, 3 * 8192, 60s));
    write_file(autoexec, "disconnect\n");
    // Leaving ends the recording in the same frame.
    ASSERT_TRUE(client.line_starting("demo saved: " + demo.string(), 30s)) << client.rest_of_output(1s);

    write_file(autoexec, "demo e2e\n");
    ASSERT_TRUE(client.line_starting("playing e2e (", 30s)) << client.rest_of_output(1s);
    write_file(autoexec, "capture playing\n");
    const std::filesystem::path captures = client_home / ".varlo/captures";
    const std::optional<std::string> saved = client.line_starting("capture saved:", 60s);
    ASSERT_TRUE(saved) << client.rest_of_output(1s);
    EXPECT_EQ(*saved, "capture saved: " + (captures / "playing.png").string());

    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load((captures / "playing.png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    // The square map's floor fills the bottom rows: none of them is the
    // clear colour (0.1, 0.12, 0.16).
    int clear_at_bottom = 0;
    for (int i = width * (height - 10); i < width * height; ++i) {
        const stbi_uc* p = pixels + i * 4;
        if (std::abs(p[0] - 26) <= 1 && std::abs(p[1] - 31) <= 1 && std::abs(p[2] - 41) <= 1) ++clear_at_bottom;
    }
    stbi_image_free(pixels);
    EXPECT_EQ(clear_at_bottom, 0);

    std::ifstream text(captures / "playing.txt");
    const std::string report{std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()};
    EXPECT_NE(report.find("\nmap: square\n"), std::string::npos) << report;

    // The frame captured was the demo's: it is still what plays.
    write_file(autoexec, "record again\n");
    EXPECT_TRUE(client.line_starting("can't record while watching a demo", 30s)) << client.rest_of_output(1s);

    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s));
    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
}

// What the server says while the client records is in the demo, and the
// demo shows it again when it plays.
TEST(ClientDemo, TheServersChatIsRecordedAndPlayedBack) {
    TempFolder server_home;
    TempFolder client_home;
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    ASSERT_TRUE(listening) << server.rest_of_output(1s);
    const std::string address = "127.0.0.1:" + listening->substr(std::string_view("listening on udp port ").size());

    const std::filesystem::path autoexec = client_home / ".varlo/cfg/autoexec.cfg";
    write_file(autoexec, "echo ready\n");
    ClientProcess client(
        client_home.path(), {"+set", "name", "listener", "+connect", address},
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    ASSERT_TRUE(client.line_starting("connected to " + address + " as client 0", 120s)) << client.rest_of_output(1s);

    const std::filesystem::path demo = client_home / ".varlo/demos/talk.vdemo";
    write_file(autoexec, "record talk\n");
    ASSERT_TRUE(client.line_starting("recording " + demo.string(), 30s)) << client.rest_of_output(1s);
    server.write("say hello from the server\n");
    ASSERT_TRUE(client.line_starting("server: hello from the server", 30s)) << client.rest_of_output(1s);
    write_file(autoexec, "stop\n");
    ASSERT_TRUE(client.line_starting("demo saved: " + demo.string(), 30s)) << client.rest_of_output(1s);

    const std::optional<test::ReadDemoFile> file = test::read_demo_file(demo);
    ASSERT_TRUE(file);
    const std::vector<std::string> texts = file->texts();
    EXPECT_EQ(std::ranges::count(texts, std::string("chat \thello from the server")), 1) << texts.size();

    write_file(autoexec, "disconnect\n");
    ASSERT_TRUE(client.line_starting("disconnected", 30s)) << client.rest_of_output(1s);
    write_file(autoexec, "demo talk\n");
    ASSERT_TRUE(client.line_starting("playing talk (", 30s)) << client.rest_of_output(1s);
    EXPECT_TRUE(client.line_starting("server: hello from the server", 60s)) << client.rest_of_output(1s);

    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s));
    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
}

}  // namespace
}  // namespace varlo::test
