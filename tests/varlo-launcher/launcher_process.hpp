#pragma once

// The launcher program run as a player's desktop runs it: a copy of the
// built launcher in a launcher folder of the test's (the launcher folder is
// the running file's own), HOME a folder of the test's, its backend a
// loopback port that refuses every connection (tests that run a backend
// pass their own VARLO_LAUNCHER_BACKEND), and SDL's X11 driver asked for
// by name, so that without a display the window fails instead of opening
// unseen on the offscreen driver.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::testing {

struct LauncherRun {
    std::optional<int> exit_status;
    std::string output;  // standard output and error, in order
};

class LauncherProcessTest : public ::testing::Test {
protected:
    LauncherProcessTest() : launcher_folder(root / "launcher") { place_launcher(launcher_folder); }

    // A copy of the built launcher as `varlo-launcher` in `folder`.
    static void place_launcher(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(VARLO_LAUNCHER_PROGRAM, folder / "varlo-launcher",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The launcher started, running on while the test drives it.
    std::unique_ptr<test::ProgramProcess> start(const std::vector<std::string>& arguments,
                                                const std::vector<test::EnvironmentChange>& environment = {},
                                                const std::filesystem::path& folder = {}) {
        const std::filesystem::path program = (folder.empty() ? launcher_folder : folder) / "varlo-launcher";
        std::vector<test::EnvironmentChange> all{{"VARLO_LAUNCHER_UPDATED", std::nullopt},
                                                 {"XDG_CONFIG_HOME", std::nullopt},
                                                 {"VARLO_LAUNCHER_BACKEND", refusing_backend()},
                                                 {"SDL_VIDEODRIVER", "x11"},
                                                 {"SDL_AUDIODRIVER", "dummy"}};
        all.insert(all.end(), environment.begin(), environment.end());
        return std::make_unique<test::ProgramProcess>(program, home.path(), arguments, all);
    }

    // The launcher run to its end.
    LauncherRun run(const std::vector<std::string>& arguments,
                    const std::vector<test::EnvironmentChange>& environment = {},
                    const std::filesystem::path& folder = {}) {
        const std::unique_ptr<test::ProgramProcess> launcher = start(arguments, environment, folder);
        LauncherRun result;
        result.output = launcher->rest_of_output();
        std::optional<test::ProcessEnd> end = launcher->wait();
        if (end) result.exit_status = end->exit_status;
        return result;
    }

    // A loopback address whose port is held and never listened on.
    static std::string refusing_backend() { return test::ClientBackend::refusing().base_address; }

    TempFolder root;
    TempFolder home;
    std::filesystem::path launcher_folder;
};

}  // namespace varlo::testing
