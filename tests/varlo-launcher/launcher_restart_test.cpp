// The launcher program's start-up with a self-update due: it puts the new
// launcher in place and restarts into it, once; and --launch starts the
// client of the picked version and ends at once.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/varlo-launcher/launcher_process.hpp"
#include "tests/varlo-launcher/stub_programs.hpp"
#include "varlo-launcher/versions/version_staging.hpp"

namespace varlo {
namespace {

using testing::LauncherProcessTest;

class LauncherStartUp : public LauncherProcessTest {
protected:
    // Version 0.0.5-p18 installed as a download installs it: a stub client
    // and a stub launcher, both reporting how they were started.
    void install_newer_version() {
        testing::write_stub_program(root / "stub-client", root / "client-report");
        testing::write_stub_program(root / "stub-launcher", root / "launcher-report");
        Result<VersionStaging> staging = VersionStaging::begin(launcher_folder);
        ASSERT_TRUE(staging) << staging.error();
        ASSERT_TRUE(staging->add_copy("varlo", root / "stub-client"));
        ASSERT_TRUE(staging->add_copy("varlo-launcher", root / "stub-launcher"));
        ASSERT_TRUE(staging->install_as("0.0.5-p18"));
    }
};

TEST_F(LauncherStartUp, ASelfUpdateRestartsIntoTheNewLauncherOnce) {
    install_newer_version();
    const std::string running = read_whole_file(launcher_folder / "varlo-launcher").value();
    const testing::LauncherRun result = run({"--launch", "editor"});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    const std::optional<testing::StubReport> restarted = testing::wait_for_report(root / "launcher-report");
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->arguments, (std::vector<std::string>{"--launch", "editor"}));
    EXPECT_EQ(restarted->launcher_updated, "0.0.5-p18");
    EXPECT_EQ(read_whole_file(launcher_folder / "varlo-launcher.old").value(), running);
    EXPECT_EQ(read_whole_file(launcher_folder / "varlo-launcher").value(),
              read_whole_file(root / "stub-launcher").value());
    EXPECT_FALSE(std::filesystem::exists(root / "client-report"));
}

// A restarted launcher goes on with its mode: here it starts the client.
TEST_F(LauncherStartUp, ARestartedLauncherDoesNotRestartAgain) {
    install_newer_version();
    testing::write_file(home / ".varlo/panel.cfg", "options editor +devmap x\n");
    const testing::LauncherRun result = run({"--launch", "editor"}, {{"VARLO_LAUNCHER_UPDATED", "0.0.5-p18"}});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    const std::optional<testing::StubReport> client = testing::wait_for_report(root / "client-report");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->arguments, (std::vector<std::string>{"--menu", "+devmap", "x"}));
    EXPECT_EQ(client->launcher, "1");
    EXPECT_EQ(client->working_folder, (launcher_folder / "versions/0.0.5-p18").string());
    EXPECT_FALSE(std::filesystem::exists(root / "launcher-report"));
}

TEST_F(LauncherStartUp, TheUpdateIsNotRunByTheModesThatStartNothing) {
    install_newer_version();
    const std::string running = read_whole_file(launcher_folder / "varlo-launcher").value();
    EXPECT_EQ(run({"--version"}).output, "0.0.4-p17\n");
    EXPECT_EQ(run({"--capture", "w.png"}).exit_status, 1);
    EXPECT_EQ(read_whole_file(launcher_folder / "varlo-launcher").value(), running);
    EXPECT_FALSE(std::filesystem::exists(launcher_folder / "varlo-launcher.old"));
}

// The new launcher is in place but the system cannot run it (its
// interpreter is missing).
TEST_F(LauncherStartUp, ARestartThatCannotStartIsFatal) {
    testing::write_file(root / "broken-launcher", "#!/nonexistent/interpreter\n");
    Result<VersionStaging> staging = VersionStaging::begin(launcher_folder);
    ASSERT_TRUE(staging);
    ASSERT_TRUE(staging->add_bytes("varlo", {}));
    ASSERT_TRUE(staging->add_copy("varlo-launcher", root / "broken-launcher"));
    ASSERT_TRUE(staging->install_as("0.0.5-p18"));
    const testing::LauncherRun result = run({"--launch"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.output, "the launcher was updated to 0.0.5-p18, but can't start: No such file or directory\n");
}

TEST_F(LauncherStartUp, LaunchStartsTheClientAndEnds) {
    testing::write_stub_program(root / "stub-client", root / "client-report");
    Result<VersionStaging> staging = VersionStaging::begin(launcher_folder);
    ASSERT_TRUE(staging);
    ASSERT_TRUE(staging->add_copy("varlo", root / "stub-client"));
    ASSERT_TRUE(staging->install_as("0.0.4-p17"));
    testing::write_file(home / ".varlo/panel.cfg", "options game -cg_fov 110 +exec mycfg\noptions editor +e\n");
    const testing::LauncherRun result = run({"--launch", "EDITOR"});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    const std::optional<testing::StubReport> client = testing::wait_for_report(root / "client-report");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->arguments, (std::vector<std::string>{"--menu", "-cg_fov", "110", "+exec", "mycfg"}));
    EXPECT_TRUE(client->own_session);
}

// With no display the window it goes on to is the failure.
TEST_F(LauncherStartUp, AFailedLaunchGoesOnToTheWindow) {
    const testing::LauncherRun result = run({"--launch"}, {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.output, "the launcher can't open its window: x11 not available\n");
}

}  // namespace
}  // namespace varlo
