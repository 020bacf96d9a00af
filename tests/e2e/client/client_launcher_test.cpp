// The client as a player starts it: this build installed by the launcher
// (`--install build/release`), then `varlo-launcher --launch`, which starts
// the installed client with the game's launch options and ends at once;
// the client runs on by itself, takes its capture and quits.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::TempFolder;
using varlo::testing::write_file;

TEST(ClientFromTheLauncher, LaunchStartsTheInstalledClientWhichRunsOnByItself) {
    TempFolder root;
    TempFolder home;
    const std::filesystem::path launcher = root / "launcher/varlo-launcher";
    std::filesystem::create_directories(launcher.parent_path());
    std::filesystem::copy_file(VARLO_LAUNCHER_PROGRAM, launcher);
    {
        ProgramProcess install(launcher, home.path(), {"--install", VARLO_RELEASE_FOLDER});
        const std::string output = install.rest_of_output(std::chrono::seconds(120));
        const std::optional<ProcessEnd> end = install.wait();
        ASSERT_TRUE(end && end->exit_status == 0) << output;
    }
    write_file(
        home / ".varlo/panel.cfg",
        "version 0.0.4-p17\noptions game +set cl_backend https://127.0.0.1:9 +wait 120 +capture launched +wait 2 +quit\noptions editor \n");
    // The launcher sets VARLO_LAUNCHER itself; the rest is this test
    // machine's: no sound card, a shared shader cache. The backend is a
    // loopback port where nothing listens.
    ProgramProcess launch(
        launcher, home.path(), {"--launch"},
        {{"VARLO_LAUNCHER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    const std::optional<ProcessEnd> launcher_end = launch.wait(std::chrono::seconds(30));
    ASSERT_TRUE(launcher_end);
    EXPECT_EQ(launcher_end->exit_status, 0);
    // The client inherited the launcher's output, and outlives it.
    const std::filesystem::path capture = home / ".varlo/captures/launched.png";
    const std::optional<std::string> saved = launch.line_starting("capture saved:", std::chrono::seconds(120));
    std::string seen;
    for (const std::string& line : launch.lines()) seen += line + "\n";
    ASSERT_TRUE(saved) << "no capture line after the launcher ended; the client said:\n" << seen;
    EXPECT_EQ(*saved, "capture saved: " + capture.string());
    EXPECT_TRUE(std::filesystem::is_regular_file(capture));
}

}  // namespace
}  // namespace varlo::test
