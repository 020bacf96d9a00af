#pragma once

// The launcher program run as a player's desktop runs it: a copy of the
// built launcher in a launcher folder of the test's (the launcher folder is
// the running file's own), HOME a folder of the test's.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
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

    LauncherRun run(const std::vector<std::string>& arguments,
                    const std::vector<test::EnvironmentChange>& environment = {},
                    const std::filesystem::path& folder = {}) {
        const std::filesystem::path program = (folder.empty() ? launcher_folder : folder) / "varlo-launcher";
        std::vector<test::EnvironmentChange> all{{"VARLO_LAUNCHER_UPDATED", std::nullopt},
                                                 {"XDG_CONFIG_HOME", std::nullopt}};
        all.insert(all.end(), environment.begin(), environment.end());
        test::ProgramProcess launcher(program, home.path(), arguments, all);
        LauncherRun result;
        result.output = launcher.rest_of_output();
        std::optional<test::ProcessEnd> end = launcher.wait();
        if (end) result.exit_status = end->exit_status;
        return result;
    }

    TempFolder root;
    TempFolder home;
    std::filesystem::path launcher_folder;
};

}  // namespace varlo::testing
