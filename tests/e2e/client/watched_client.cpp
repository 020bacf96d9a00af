/*
 * Drives a running client from outside in two ways: console commands appended to its autoexec.cfg,
 * and real pointer input sent by xdotool. The constructor only writes the first lines of that
 * file, and a start call must come before anything that waits for the client. Each step is
 * confirmed through a capture, whose saved line in the client's output shows that the commands
 * before it have run. The destructor copies the captures out if asked, then ends the client while
 * its home still exists.
 */
#include "tests/e2e/client/watched_client.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace varlo::test {

using namespace std::chrono_literals;

// The arguments pass through a shell, so patterns with special characters need their own quotes,
// as in focus_client. A nonzero status of any kind counts as failure.
bool run_xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

// The pattern takes "varlo" as well as "varlo - 125 fps", but no longer title that merely contains
// the name. The window found stays available to xdotool commands chained after this text.
const std::string focus_client =
    "search --sync --onlyvisible --limit 1 --name '^varlo( - [0-9]+ fps)?$' windowfocus --sync";

std::vector<std::string> in_menu_window(const std::vector<std::string>& rest) {
    std::vector<std::string> all{"--menu", "0", "0", "1280", "720"};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

std::vector<std::string> in_menu_window(std::initializer_list<std::string_view> rest) {
    // The argument is a vector here, so this calls the other overload and not itself.
    return in_menu_window(std::vector<std::string>(rest.begin(), rest.end()));
}

namespace {

std::vector<EnvironmentChange> client_environment() {
    return {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}};
}

}  // namespace

WatchedClient::WatchedClient(std::string_view first_lines) { testing::append_file(autoexec(), first_lines); }

WatchedClient::~WatchedClient() {
    if (const char* keep = std::getenv("VARLO_KEEP_CAPTURES");
        keep != nullptr && std::filesystem::exists(data() / "captures")) {
        // The error code form keeps a failed copy from throwing out of a destructor, which would
        // end the test program.
        std::error_code ignored;
        std::filesystem::copy(data() / "captures", keep,
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive,
                              ignored);
    }
    if (client) {
        client->send_signal(SIGTERM);
        (void)client->wait(60s);
    }
}

void WatchedClient::start(std::vector<std::string> arguments) {
    client.emplace(home.path(), std::move(arguments), client_environment());
}

void WatchedClient::start(std::vector<std::string> arguments, const TestBackendProgram& backend) {
    std::vector<EnvironmentChange> environment = client_environment();
    environment.push_back({"VARLO_BACKEND_CA_FILE", backend.ca});
    client.emplace(home.path(), std::move(arguments), environment, ClientBackend::at(backend.base));
}

std::filesystem::path WatchedClient::png(std::string_view name) const {
    return data() / "captures" / (std::string(name) + ".png");
}

bool WatchedClient::saved(std::string_view name) {
    return client->line_starting("capture saved: " + png(name).string(), 120s).has_value();
}

bool WatchedClient::capture_after(std::string_view commands, std::string_view name) {
    // Empty commands leave just a blank line in front, so the call becomes a plain capture five
    // frames later.
    testing::append_file(autoexec(), fmt::format("{}\nwait 5\ncapture {}\n", commands, name));
    return saved(name);
}

void WatchedClient::click_at(int x, int y, std::string_view tag) {
    // %1 is the window that the search in focus_client found, which makes x and y relative to it.
    // A failed ASSERT leaves only this function, so the calling test goes on unless it checks for
    // fatal failures.
    ASSERT_TRUE(run_xdotool(focus_client + fmt::format(" mousemove --window %1 {} {}", x, y)));
    ASSERT_TRUE(capture_after("", fmt::format("{}-over", tag))) << client->rest_of_output(1s);
    ASSERT_TRUE(run_xdotool(focus_client + " mousedown 1"));
    ASSERT_TRUE(capture_after("", fmt::format("{}-down", tag)));
    ASSERT_TRUE(run_xdotool(focus_client + " mouseup 1"));
    ASSERT_TRUE(capture_after("", fmt::format("{}-up", tag)));
}

}  // namespace varlo::test
