/*
 * Installs stub clients as versions in a temporary launcher folder, starts one through start_game
 * and compares the report it writes with the expected arguments, folder, environment and session.
 * Each version's stub writes to a report file named after that version, so the file that appears
 * tells which version ran. Settings have to be filled in before the start, which takes them as an
 * argument.
 */
#include "varlo-launcher/start_game.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo-launcher/stub_programs.hpp"
#include "varlo-launcher/versions/version_staging.hpp"

namespace varlo {
namespace {

using testing::TempFolder;

class StartGame : public ::testing::Test {
protected:
    // A version installed as the install step does, its client a stub that
    // reports to a file of its own.
    void install(const std::string& version) {
        // The script lies outside the launcher folder; what gets started is the copy that staging
        // makes of it under the name varlo.
        const std::filesystem::path stub = root_ / ("stub-" + version);
        testing::write_stub_program(stub, report(version));
        Result<VersionStaging> staging = VersionStaging::begin(launcher_.path());
        ASSERT_TRUE(staging) << staging.error();
        ASSERT_TRUE(staging->add_copy("varlo", stub));
        ASSERT_TRUE(staging->install_as(version));
    }
    std::filesystem::path report(const std::string& version) const { return root_ / ("report-" + version); }

    std::optional<testing::StubReport> started(const std::string& version, LaunchTarget target,
                                               std::optional<WindowRect> rect = std::nullopt) {
        Result<StartedClient> client = start_game(launcher_.path(), settings_, target, rect);
        if (!client) {
            // ASSERT_TRUE can't be used in a function that returns a value, so the failure is
            // added by hand and an empty result returned.
            ADD_FAILURE() << client.error();
            return std::nullopt;
        }
        // The stub's last command renames the report into place, so an exit code of 0 means that
        // the report is already there under its final name.
        EXPECT_EQ(client->process.wait(), 0);
        return testing::wait_for_report(report(version));
    }

    TempFolder root_;
    TempFolder launcher_;
    PanelSettings settings_;
};

TEST_F(StartGame, ArgumentsFolderEnvironmentAndSession) {
    install("0.0.4-p17");
    settings_.game_options = "-cg_fov 110 +exec mycfg";
    settings_.editor_options = "+devmap x";
    testing::ScopedEnv env;
    // With "0" in the test's own environment, the "1" in the report must have been set for the
    // child, and the last check shows that the parent's value stayed as it was.
    env.set("VARLO_LAUNCHER", "0");
    const std::optional<testing::StubReport> report =
        started("0.0.4-p17", LaunchTarget::game, WindowRect{100, 50, 900, 540});
    ASSERT_TRUE(report);
    // The rectangle follows --menu as x, y, width, height, then come the options split at spaces.
    // The editor's "+devmap x" must not appear, since the target is the game.
    EXPECT_EQ(report->arguments,
              (std::vector<std::string>{"--menu", "100", "50", "900", "540", "-cg_fov", "110", "+exec", "mycfg"}));
    EXPECT_EQ(report->working_folder, (launcher_ / "versions/0.0.4-p17").string());
    EXPECT_EQ(report->launcher, "1");
    EXPECT_TRUE(report->own_session);
    EXPECT_STREQ(std::getenv("VARLO_LAUNCHER"), "0");
}

TEST_F(StartGame, NoRectangleAndEmptyOptionsGiveMenuAlone) {
    install("0.0.4-p17");
    const std::optional<testing::StubReport> report = started("0.0.4-p17", LaunchTarget::editor);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->arguments, std::vector<std::string>{"--menu"});
}

TEST_F(StartGame, ARectangleLeftOfTheScreen) {
    install("0.0.4-p17");
    // Quotes hold words together and are dropped: this gives the two arguments +devmap and my map.
    settings_.editor_options = "+devmap \"my map\"";
    const std::optional<testing::StubReport> report =
        started("0.0.4-p17", LaunchTarget::editor, WindowRect{-1200, -5, 900, 540});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->arguments,
              (std::vector<std::string>{"--menu", "-1200", "-5", "900", "540", "+devmap", "my map"}));
}

TEST_F(StartGame, ThePickedVersionWhenInstalledElseTheNewest) {
    install("0.0.3");
    install("0.0.4-p17");
    install("0.0.5");
    settings_.picked_version = "0.0.4-p17";
    EXPECT_TRUE(started("0.0.4-p17", LaunchTarget::game));
    // No installed version has exactly this name, and 0.0.4-p17 doesn't count as a match, so the
    // newest, 0.0.5, has to start.
    settings_.picked_version = "0.0.4";
    EXPECT_TRUE(started("0.0.5", LaunchTarget::game));
}

TEST_F(StartGame, Failures) {
    Result<StartedClient> none = start_game(launcher_.path(), settings_, LaunchTarget::game, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no version of varlo is installed");
    // A client folder is no install at all.
    std::filesystem::create_directories(launcher_ / "versions/0.0.4-p17/varlo");
    // Even with the install record present, a folder named varlo keeps the version from counting
    // as installed.
    testing::write_file(launcher_ / "versions/0.0.4-p17/.installed", "");
    Result<StartedClient> folder = start_game(launcher_.path(), settings_, LaunchTarget::game, std::nullopt);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "no version of varlo is installed");
    // Root may run any file that has an execute bit, and none without one.
    install("0.0.5");
    // Without its execute bits the client still counts as installed, so the error comes from the
    // start itself and names the path.
    std::filesystem::permissions(launcher_ / "versions/0.0.5/varlo", std::filesystem::perms(0644));
    Result<StartedClient> refused = start_game(launcher_.path(), settings_, LaunchTarget::game, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              fmt::format("can't start {}: Permission denied", (launcher_ / "versions/0.0.5/varlo").string()));
}

}  // namespace
}  // namespace varlo
