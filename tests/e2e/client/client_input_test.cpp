// The client's input as a player gives it, through the X server: a scripted
// run that ends by itself, the mouse turning the view, the console key, and
// a config changed while the client runs. Later captures are asked for by
// appending to the running client's autoexec.cfg, which it reloads.

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/e2e/client/watched_client.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::append_file;
using varlo::testing::file_text;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

const std::vector<EnvironmentChange> client_environment{
    {"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}};

// A client in the game with an autoexec.cfg it watches.
struct RunningClient {
    explicit RunningClient(std::vector<std::string> arguments) {
        std::filesystem::create_directories(home / ".varlo/cfg");
        append_file(autoexec(), "// watched\n");
        client.emplace(home.path(), arguments, client_environment);
    }
    ~RunningClient() {
        if (client) {
            client->send_signal(SIGTERM);
            (void)client->wait(60s);
        }
    }
    std::filesystem::path autoexec() const { return home / ".varlo/cfg/autoexec.cfg"; }
    std::filesystem::path capture_text(std::string_view name) const {
        return home / ".varlo/captures" / (std::string(name) + ".txt");
    }
    // Appends a capture to the running autoexec.cfg; true once it is saved.
    bool capture_by_reload(std::string_view name) {
        append_file(autoexec(), fmt::format("capture {}\n", name));
        return client
            ->line_starting("capture saved: " + (home / ".varlo/captures").string() + "/" + std::string(name) + ".png",
                            120s)
            .has_value();
    }

    TempFolder home;
    std::optional<ClientProcess> client;
};

std::optional<float> captured_yaw(const std::filesystem::path& text_file) {
    const std::string text = file_text(text_file);
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(R"(\nview: yaw (-?[0-9.]+) pitch)"))) return std::nullopt;
    return std::stof(match[1].str());
}

TEST(ClientInput, AScriptedRunEndsByItself) {
    TempFolder home;
    ClientProcess client(home.path(), {"+wait", "60", "+capture", "a", "+wait", "1", "+quit"}, client_environment);
    const std::string output = client.rest_of_output(120s);
    const std::optional<ProcessEnd> end = client.wait(30s);
    ASSERT_TRUE(end.has_value()) << output;
    EXPECT_EQ(end->exit_status, 0) << output;
    EXPECT_FALSE(end->signal.has_value());
    EXPECT_NE(output.find("capture saved: " + (home / ".varlo/captures/a.png").string()), std::string::npos) << output;
}

TEST(ClientInput, AppendingToARunningAutoexecReloadsIt) {
    RunningClient running({"+capture", "first"});
    ASSERT_TRUE(running.client->line_starting("capture saved:", 120s)) << running.client->rest_of_output(1s);
    append_file(running.autoexec(), "echo appended\n");
    const std::optional<std::string> reloading = running.client->line_starting("reloading ", 60s);
    ASSERT_TRUE(reloading.has_value());
    EXPECT_EQ(*reloading, "reloading " + running.autoexec().string());
    EXPECT_TRUE(running.client->line_starting("appended", 30s));
}

TEST(ClientInput, MovingTheMouseRightTurnsTheViewRight) {
    RunningClient running({"+capture", "before"});
    ASSERT_TRUE(running.client->line_starting("capture saved:", 120s)) << running.client->rest_of_output(1s);
    ASSERT_TRUE(run_xdotool("mousemove_relative -- 100 0"));
    ASSERT_TRUE(running.capture_by_reload("after"));
    const std::optional<float> before = captured_yaw(running.capture_text("before"));
    const std::optional<float> after = captured_yaw(running.capture_text("after"));
    ASSERT_TRUE(before && after) << file_text(running.capture_text("after"));
    // 100 counts at the default 30 cm per turn and 800 dpi: 3.81 degrees.
    const float lowered = std::fmod(*before - *after + 360.0f, 360.0f);
    EXPECT_NEAR(lowered, 3.81f, 0.06f) << *before << " -> " << *after;
}

TEST(ClientInput, TheConsoleKeyOpensTheConsole) {
    RunningClient running({"+capture", "closed"});
    ASSERT_TRUE(running.client->line_starting("capture saved:", 120s)) << running.client->rest_of_output(1s);
    EXPECT_NE(file_text(running.capture_text("closed")).find("\nconsole_open: false\n"), std::string::npos);
    // Without a window manager the keyboard focus is given by hand. After
    // its first second in the game the title carries the frame rate.
    ASSERT_TRUE(run_xdotool(
        "search --sync --onlyvisible --limit 1 --name '^varlo( - [0-9]+ fps)?$' windowfocus --sync key grave"));
    ASSERT_TRUE(running.capture_by_reload("open"));
    EXPECT_NE(file_text(running.capture_text("open")).find("\nconsole_open: true\n"), std::string::npos)
        << file_text(running.capture_text("open"));
}

}  // namespace
}  // namespace varlo::test
