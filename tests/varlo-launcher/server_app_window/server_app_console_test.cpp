// The server app's console as a user types into it, under Xvfb over this
// build installed into a launcher folder: "start" starts the real varlo-ds,
// "quit" goes to that server, which ends while the window stays, and "quit"
// typed again closes the window.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "platform/file_io.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/varlo-launcher/launcher_process.hpp"

namespace varlo {
namespace {

// Runs xdotool with these words to its end; whether it exited 0.
bool xdotool(const std::vector<std::string>& words) {
    Result<ChildProcess> tool = ChildProcess::start("/usr/bin/xdotool", words);
    return tool && tool->wait() == 0;
}

// Types a line of lower-case letters into the server app's window, one
// key press at a time (the window takes the presses' text), then Enter;
// false when no such window is shown.
bool type_line(const std::string& line) {
    std::vector<std::string> words{"search", "--onlyvisible", "--name", "^varlo server",
                                   "windowfocus", "--sync", "%1", "key", "--delay", "50"};
    for (const char letter : line) words.emplace_back(1, letter);
    words.emplace_back("Return");
    return xdotool(words);
}

// Whether a process (not yet ended) runs this program file.
bool program_runs(const std::filesystem::path& program) {
    const std::string start = program.string() + '\0';
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const Result<std::string> line = read_whole_file(entry.path() / "cmdline");
        if (line && line->starts_with(start)) return true;
    }
    return false;
}

// Whether the process still runs (an ended one that nobody waited for yet
// is a zombie, state Z).
bool still_runs(int pid) {
    const Result<std::string> stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    const std::size_t close = stat->rfind(')');
    return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] != 'Z';
}

class ServerAppConsole : public testing::LauncherProcessTest {};

TEST_F(ServerAppConsole, StartAndQuitTypedAtThePrompt) {
    const std::vector<test::EnvironmentChange> environment{{"VARLO_LAUNCHER_BACKEND", "https://127.0.0.1:9"},
                                                           {"SDL_AUDIODRIVER", "dummy"},
                                                           {"MESA_SHADER_CACHE_DIR", VARLO_SHADER_CACHE},
                                                           {"VARLO_LAUNCHER_UPDATED", std::nullopt}};
    ASSERT_EQ(run({"--install", VARLO_RELEASE_FOLDER}, environment).exit_status, 0);
    // A port the system picks and no master server: nothing leaves this
    // machine, and no other test's server is in the way.
    testing::write_file(home / ".varlo" / "cfg" / "serverapp.cfg", "net_port \"0\"\nsv_master \"\"\n");
    const std::filesystem::path server = launcher_folder / "versions" / "0.0.4-p17" / "varlo-ds";

    test::ProgramProcess app(launcher_folder / "varlo-launcher", home.path(), {"--server"}, environment);
    // The listing is in once the app writes the map it names: its frames run.
    const std::filesystem::path cfg = home / ".varlo" / "cfg" / "serverapp.cfg";
    ASSERT_TRUE(test::wait_until([&] { return read_whole_file(cfg).value_or("").ends_with("map \"square\"\n"); }));

    // A key press the busy machine's X server drops costs only a line the
    // app refuses (or the server does not know), so a line is typed again
    // until what it asks for happens.
    const auto typed_until = [&](const std::string& line, const auto& happened) {
        return test::wait_until([&] {
            if (!type_line(line)) return false;
            return test::wait_until(happened, std::chrono::seconds(3));
        });
    };
    ASSERT_TRUE(typed_until("start", [&] { return program_runs(server); })) << app.rest_of_output();
    ASSERT_TRUE(typed_until("quit", [&] { return !program_runs(server); }));
    ASSERT_TRUE(still_runs(app.pid())) << app.rest_of_output();

    // With no server, quit closes the window.
    ASSERT_TRUE(test::wait_until([&] {
        if (!still_runs(app.pid())) return true;
        (void)type_line("quit");
        return test::wait_until([&] { return !still_runs(app.pid()); }, std::chrono::seconds(3));
    }));
    const std::optional<test::ProcessEnd> end = app.wait();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_status, 0) << app.rest_of_output();
}

}  // namespace
}  // namespace varlo
