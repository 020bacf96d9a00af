// The launcher window as a player meets it, on an X server of the test's
// own: the window shown after its first frame, a --capture run's PNG, a
// capture that cannot be saved, launch options typed at the prompt and
// kept through SIGTERM, the server app started as a second launcher, and
// "game" typed at the prompt starting the installed client, the launcher
// ending once the client's window shows.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "platform/file_io.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/varlo-launcher/launcher_process.hpp"
#include "tests/varlo-launcher/stub_programs.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"

namespace varlo {
namespace {

// xdotool with the words; whether it exited 0.
bool xdotool(std::vector<std::string> words) {
    ChildStart start;
    start.program = "/usr/bin/xdotool";
    start.arguments = std::move(words);
    start.output = ChildStream::null;
    start.error = ChildStream::null;
    Result<ChildProcess> process = ChildProcess::start(start);
    if (!process) return false;
    Result<int> code = process->wait();
    return code && *code == 0;
}

bool shows_window(int pid) { return xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}); }

// A first window on a cold shader cache, beside the suite's other programs
// on a busy machine, can take far longer than the usual event.
constexpr std::chrono::seconds first_window_limit(120);

// Focuses the process's visible window and types the line, then Return.
bool type_at(int pid, const std::string& line) {
    return xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", ".", "windowfocus", "--sync",
                    "type", "--delay", "20", line}) &&
           xdotool({"key", "Return"});
}

// The process running this program file, if one does.
std::optional<int> process_of(const std::filesystem::path& program) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error) == program) return std::stoi(name);
    }
    return std::nullopt;
}

// A process running a file of the folder whose name starts with `name`
// (the file may since have been renamed or replaced), other than `not_pid`.
std::optional<int> process_in(const std::filesystem::path& folder, std::string_view name, int not_pid) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == not_pid) continue;
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe.parent_path() == folder && exe.filename().string().starts_with(name)) return std::stoi(pid);
    }
    return std::nullopt;
}

std::vector<std::string> command_line(int pid) {
    const std::string text = read_whole_file(fmt::format("/proc/{}/cmdline", pid)).value_or("");
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\0', at);
        words.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return words;
}

std::string environment_value(int pid, std::string_view name) {
    const std::string text = read_whole_file(fmt::format("/proc/{}/environ", pid)).value_or("");
    const std::string prefix = std::string(name) + "=";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        const std::string_view entry(text.data() + at, end - at);
        if (entry.starts_with(prefix)) return std::string(entry.substr(prefix.size()));
        at = end + 1;
    }
    return "unset";
}

std::string file_bytes(const std::filesystem::path& file) { return read_whole_file(file).value(); }

class LauncherWindowProcess : public testing::LauncherProcessTest {
protected:
    std::string panel_cfg() { return read_whole_file(home / ".varlo/panel.cfg").value_or("<none>"); }

    // The client's backend stays on this machine too.
    void keep_the_client_on_loopback(std::string_view picked) {
        testing::write_file(
            home / ".varlo/panel.cfg",
            fmt::format("version {}\noptions game +set cl_backend {}\noptions editor \n", picked, refusing_backend()));
    }

    // The launcher window over the local test backend.
    std::unique_ptr<test::ProgramProcess> start_on(const test::LocalBackend& backend) {
        return start({}, {{"VARLO_LAUNCHER_BACKEND", backend.base()}, {"VARLO_BACKEND_CA_FILE", test::test_ca_file()}});
    }

    bool installed(const std::string& version) {
        const std::vector<std::string> versions = installed_versions(launcher_folder);
        return std::find(versions.begin(), versions.end(), version) != versions.end();
    }
};

TEST_F(LauncherWindowProcess, CaptureSavesTheClientAreaOpaqueWithItsText) {
    const std::filesystem::path shot = root / "shot.png";
    const testing::LauncherRun result = run({"--capture", shot.string()});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(channels, 4);
    // Xvfb reports 96 DPI: the logical size is the pixel size.
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 540);
    std::size_t opaque = 0;
    std::size_t lit = 0;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        const stbi_uc* pixel = pixels + 4 * i;
        if (pixel[3] == 255) ++opaque;
        if (pixel[0] > 100 && pixel[1] > 100 && pixel[2] > 100) ++lit;
    }
    stbi_image_free(pixels);
    EXPECT_EQ(opaque, count);
    // Text on black: a few thousand light pixels, far from all of them.
    EXPECT_GT(lit, 2000u);
    EXPECT_LT(lit, count / 4);
}

TEST_F(LauncherWindowProcess, ACaptureThatCannotBeSavedIsFatal) {
    const std::filesystem::path shot = root / "no/such/folder/shot.png";
    const testing::LauncherRun result = run({"--capture", shot.string()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.output, fmt::format("can't save {}: No such file or directory\n", shot.string()));
}

TEST_F(LauncherWindowProcess, OptionsTypedAtThePromptAreKeptThroughSigterm) {
    std::unique_ptr<test::ProgramProcess> launcher = start({});
    ASSERT_TRUE(test::wait_until([&] { return shows_window(launcher->pid()); }, first_window_limit))
        << launcher->rest_of_output(std::chrono::seconds(1));
    ASSERT_TRUE(type_at(launcher->pid(), "options game -cg_fov 110 +exec my~cfg"));
    ASSERT_TRUE(test::wait_until([&] { return panel_cfg().starts_with("options game -cg_fov 110 +exec my~cfg\n"); }))
        << panel_cfg();
    launcher->send_signal(SIGTERM);
    const std::optional<test::ProcessEnd> end = launcher->wait();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
    EXPECT_EQ(panel_cfg(), "options game -cg_fov 110 +exec my~cfg\noptions editor \n");
}

TEST_F(LauncherWindowProcess, AFailedLaunchOpensTheWindow) {
    std::unique_ptr<test::ProgramProcess> launcher = start({"--launch"});
    ASSERT_TRUE(test::wait_until([&] { return shows_window(launcher->pid()); }, first_window_limit))
        << launcher->rest_of_output(std::chrono::seconds(1));
    launcher->send_signal(SIGINT);
    const std::optional<test::ProcessEnd> end = launcher->wait();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
    EXPECT_EQ(launcher->rest_of_output(), "");
}

// The server app is the launcher file of the launcher folder started again
// with --server, whatever the running file is now: here the file is
// replaced by a stub once the window runs, as a self-update replaces it.
TEST_F(LauncherWindowProcess, TheServerAppIsTheLauncherFileWithServer) {
    std::unique_ptr<test::ProgramProcess> launcher = start({});
    ASSERT_TRUE(test::wait_until([&] { return shows_window(launcher->pid()); }, first_window_limit))
        << launcher->rest_of_output(std::chrono::seconds(1));
    const std::filesystem::path stub = root / "stub";
    testing::write_stub_program(stub, root / "server-app-report");
    std::filesystem::rename(stub, launcher_folder / "varlo-launcher");
    ASSERT_TRUE(type_at(launcher->pid(), "server"));
    const std::optional<testing::StubReport> report = testing::wait_for_report(root / "server-app-report");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->arguments, std::vector<std::string>{"--server"});
    EXPECT_EQ(report->launcher, "unset");
    EXPECT_TRUE(shows_window(launcher->pid()));  // the launcher window stays
    launcher->send_signal(SIGTERM);
    EXPECT_TRUE(launcher->wait());
}

TEST_F(LauncherWindowProcess, GameAtThePromptStartsTheInstalledClientAndTheLauncherEndsOnceItShows) {
    const testing::LauncherRun installed = run({"--install", VARLO_RELEASE_FOLDER});
    ASSERT_EQ(installed.exit_status, 0) << installed.output;
    const std::filesystem::path client = launcher_folder / "versions/0.0.4-p17/varlo";
    ASSERT_TRUE(std::filesystem::is_regular_file(client));
    // The client's backend stays on this machine too.
    testing::write_file(
        home / ".varlo/panel.cfg",
        fmt::format("version 0.0.4-p17\noptions game +set cl_backend {}\noptions editor \n", refusing_backend()));
    std::unique_ptr<test::ProgramProcess> launcher = start({});
    ASSERT_TRUE(test::wait_until([&] { return shows_window(launcher->pid()); }, first_window_limit))
        << launcher->rest_of_output(std::chrono::seconds(1));
    ASSERT_TRUE(type_at(launcher->pid(), "game"));
    const std::optional<test::ProcessEnd> end = launcher->wait(std::chrono::seconds(60));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
    const std::optional<int> game = process_of(client);
    ASSERT_TRUE(game);
    // It ended because the client's window shows, not before.
    EXPECT_TRUE(shows_window(*game));
    const std::vector<std::string> words = command_line(*game);
    ASSERT_EQ(words.size(), 9u) << fmt::format("{}", fmt::join(words, " "));
    EXPECT_EQ(words[1], "--menu");
    // No window manager frames the window: its outer rectangle is its client area.
    EXPECT_EQ(words[4], "900");
    EXPECT_EQ(words[5], "540");
    EXPECT_EQ(words[6], "+set");
    EXPECT_EQ(words[7], "cl_backend");
    EXPECT_EQ(words[8], refusing_backend());
    EXPECT_EQ(std::filesystem::read_symlink(fmt::format("/proc/{}/cwd", *game)), client.parent_path());
    ::kill(*game, SIGKILL);
}

// "update" at the prompt installs the first published release, which the
// window then picks, and "game" starts that version's client.
TEST_F(LauncherWindowProcess, UpdateAtThePromptInstallsTheReleaseAndGameStartsIt) {
    // Nothing installed yet, an older version picked; the archive holds the
    // client alone (a release's other programs are the download's own tests).
    keep_the_client_on_loopback("0.0.4-p17");
    test::SecureBackend backend;
    const std::filesystem::path release = VARLO_RELEASE_FOLDER;
    backend.publish_release("0.0.5-p17", testing::pk3_bytes({{"build/varlo", file_bytes(release / "varlo"), false}}));
    std::unique_ptr<test::ProgramProcess> launcher = start_on(backend);
    ASSERT_TRUE(test::wait_until([&] { return shows_window(launcher->pid()); }, first_window_limit))
        << launcher->rest_of_output(std::chrono::seconds(1));
    ASSERT_TRUE(type_at(launcher->pid(), "update"));
    ASSERT_TRUE(test::wait_until([&] { return installed("0.0.5-p17"); }, std::chrono::seconds(120)));
    // The window picks the version in the frame that takes the result.
    ASSERT_TRUE(test::wait_until([&] { return panel_cfg().starts_with("version 0.0.5-p17\n"); })) << panel_cfg();
    ASSERT_TRUE(type_at(launcher->pid(), "game"));
    const std::optional<test::ProcessEnd> end = launcher->wait(std::chrono::seconds(60));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
    const std::optional<int> game = process_of(launcher_folder / "versions/0.0.5-p17/varlo");
    ASSERT_TRUE(game);
    EXPECT_TRUE(shows_window(*game));
    ::kill(*game, SIGKILL);
    EXPECT_EQ(backend.requests_to("/releases/0.0.5-p17").size(), 1u);
}

// A release that carries a launcher newer than this one replaces the
// launcher after its install; the window restarts into it once.
TEST_F(LauncherWindowProcess, AReleaseWithANewerLauncherRestartsTheLauncherOnce) {
    test::SecureBackend backend;
    backend.publish_release("0.0.6-p1",
                            testing::pk3_bytes({{"varlo", "#!/bin/sh\nexit 0\n", false},
                                                {"varlo-launcher", file_bytes(VARLO_LAUNCHER_PROGRAM), false}}));
    std::unique_ptr<test::ProgramProcess> launcher = start_on(backend);
    ASSERT_TRUE(test::wait_until([&] { return shows_window(launcher->pid()); }, first_window_limit))
        << launcher->rest_of_output(std::chrono::seconds(1));
    ASSERT_TRUE(type_at(launcher->pid(), "update"));
    const std::optional<test::ProcessEnd> end = launcher->wait(std::chrono::seconds(120));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
    // The new launcher's own start runs the self-update again (this build
    // is older than the version it came with), so its file may have been
    // renamed under it by then.
    std::optional<int> restarted;
    ASSERT_TRUE(test::wait_until([&] {
        restarted = process_in(launcher_folder, "varlo-launcher", launcher->pid());
        return restarted && shows_window(*restarted);
    }));
    EXPECT_EQ(environment_value(*restarted, "VARLO_LAUNCHER_UPDATED"), "0.0.6-p1");
    EXPECT_EQ(command_line(*restarted).size(), 1u);  // no arguments
    EXPECT_EQ(file_bytes(launcher_folder / "varlo-launcher"), file_bytes(VARLO_LAUNCHER_PROGRAM));
    EXPECT_TRUE(panel_cfg().starts_with("version 0.0.6-p1\n")) << panel_cfg();
    ::kill(*restarted, SIGTERM);
}

}  // namespace
}  // namespace varlo
