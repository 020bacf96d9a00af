/*
 * Runs launcher_main inside the test process, with both window openers replaced by functions that
 * record what they were given. A test sets up the environment and folders, calls run, and then
 * reads window_ or server_app_ to see which window was asked for and with what start line, capture
 * file and settings. A launch that fails has to end in the launcher window with the error as its
 * start line, and still return 0.
 */
#include "varlo-launcher/launcher_main.hpp"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-launcher/versions/version_staging.hpp"

namespace varlo {
namespace {

using testing::TempFolder;

// The modes that open a window, with windows that record how they were
// opened and return at once.
class LauncherMainWindows : public ::testing::Test {
protected:
    // HOME is a temporary folder, so panel.cfg comes from the test and not from the account
    // running it. VARLO_LAUNCHER_UPDATED is cleared because a value left in it would turn into a
    // start line.
    LauncherMainWindows() {
        env_.set("HOME", home_.path().string());
        env_.unset("LOCALAPPDATA");
        env_.unset("VARLO_LAUNCHER_UPDATED");
        windows_.launcher_window = [this](LauncherWindowStart start) -> Status {
            window_ = std::move(start);
            return {};
        };
        windows_.server_app = [this](const std::filesystem::path& folder,
                                     const std::optional<std::filesystem::path>& capture) -> Status {
            server_app_ = {folder, capture};
            return {};
        };
    }

    int run(std::vector<std::string> arguments) { return launcher_main(arguments, launcher_.path(), windows_); }

    TempFolder home_;
    TempFolder launcher_;
    testing::ScopedEnv env_;
    LauncherWindows windows_;
    // Empty until the opener has run, which is how a test tells that no launcher window was asked
    // for. A second run that opens nothing leaves the old value in place.
    std::optional<LauncherWindowStart> window_;
    std::optional<std::pair<std::filesystem::path, std::optional<std::filesystem::path>>> server_app_;
};

TEST_F(LauncherMainWindows, NoArgumentsOpenTheWindowWithNoStartLine) {
    testing::write_file(home_ / ".varlo/panel.cfg", "version 0.0.3\noptions game +exec mycfg\n");
    EXPECT_EQ(run({}), 0);
    ASSERT_TRUE(window_);
    EXPECT_EQ(window_->launcher_folder, launcher_.path());
    EXPECT_EQ(window_->start_line, MessageLine{});
    EXPECT_EQ(window_->capture, std::nullopt);
    EXPECT_EQ(window_->settings.picked_version, "0.0.3");
    EXPECT_EQ(window_->settings.game_options, "+exec mycfg");
    // The cast narrows the settings to the choices alone; right after loading they must equal the
    // saved copy.
    EXPECT_EQ(window_->settings.saved, static_cast<const PanelChoices&>(window_->settings));
    EXPECT_FALSE(server_app_);
}

TEST_F(LauncherMainWindows, ARestartedLauncherSaysItWasUpdated) {
    env_.set("VARLO_LAUNCHER_UPDATED", "0.0.5-p1");
    // An unknown first argument falls back to the plain window, which shows the update notice.
    EXPECT_EQ(run({"--versoin"}), 0);
    ASSERT_TRUE(window_);
    EXPECT_EQ(window_->start_line, (MessageLine{"launcher updated to 0.0.5-p1", false}));
}

// --capture runs no self-update, so it has no start line either.
TEST_F(LauncherMainWindows, CaptureOpensTheWindowWithItsFile) {
    env_.set("VARLO_LAUNCHER_UPDATED", "0.0.5-p1");
    EXPECT_EQ(run({"--capture", "w.png"}), 0);
    ASSERT_TRUE(window_);
    EXPECT_EQ(window_->capture, std::filesystem::path("w.png"));
    EXPECT_EQ(window_->start_line, MessageLine{});
    // Cleared so that the next ASSERT_TRUE speaks for the second run and not the first.
    window_.reset();
    EXPECT_EQ(run({"--capture"}), 0);
    ASSERT_TRUE(window_);
    EXPECT_EQ(window_->capture, std::nullopt);
}

TEST_F(LauncherMainWindows, ServerApp) {
    // foo is passed over: a capture file is read just from --capture directly after --server, and
    // the x behind the file below is ignored too.
    EXPECT_EQ(run({"--server", "foo"}), 0);
    ASSERT_TRUE(server_app_);
    EXPECT_EQ(server_app_->first, launcher_.path());
    EXPECT_EQ(server_app_->second, std::nullopt);
    EXPECT_EQ(run({"--server", "--capture", "s.png", "x"}), 0);
    EXPECT_EQ(server_app_->second, std::filesystem::path("s.png"));
    EXPECT_FALSE(window_);
}

TEST_F(LauncherMainWindows, AFailedLaunchOpensTheWindowWithTheError) {
    // The update notice could be the start line here as well, but the launch error takes its
    // place. The flag in MessageLine is true for the error and false for the notice.
    env_.set("VARLO_LAUNCHER_UPDATED", "0.0.5-p1");
    EXPECT_EQ(run({"--launch", "editor"}), 0);
    ASSERT_TRUE(window_);
    EXPECT_EQ(window_->start_line, (MessageLine{"no version of varlo is installed", true}));
    EXPECT_EQ(window_->capture, std::nullopt);
}

TEST_F(LauncherMainWindows, AClientThatCannotRunIsTheWindowsStartLine) {
    Result<VersionStaging> staging = VersionStaging::begin(launcher_.path());
    ASSERT_TRUE(staging);
    const std::string_view script = "#!/bin/sh\n";
    ASSERT_TRUE(
        staging->add_bytes("varlo", std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size())));
    ASSERT_TRUE(staging->install_as("0.0.4-p17"));
    const std::filesystem::path client = launcher_ / "versions/0.0.4-p17/varlo";
    // Without execute bits the client is still a regular file with a record, so the version counts
    // as installed and the launch fails only when the system refuses to run it. That refusal holds
    // for root too when no execute bit is set.
    std::filesystem::permissions(client, std::filesystem::perms(0644));
    EXPECT_EQ(run({"--launch"}), 0);
    ASSERT_TRUE(window_);
    EXPECT_EQ(window_->start_line,
              (MessageLine{fmt::format("can't start {}: Permission denied", client.string()), true}));
}

// The launcher writes to its dedicated servers' pipes: a server that ended
// gives EPIPE, and the launcher lives on.
TEST_F(LauncherMainWindows, AWriteToAnEndedChildFailsAndTheLauncherLives) {
    // launcher_main goes first so that the write below happens in a process it has already set up.
    // Under the default action SIGPIPE would end the process before the write could report an
    // error.
    EXPECT_EQ(run({}), 0);
    ChildStart start;
    start.program = "/bin/true";
    start.input = ChildStream::pipe;
    Result<ChildProcess> child = ChildProcess::start(start);
    ASSERT_TRUE(child);
    // The child has to be gone before the write: while it still holds its end of the pipe, five
    // bytes would simply fit into the buffer and the write would succeed.
    ASSERT_EQ(child->wait(), 0);
    const std::uint8_t line[] = {'q', 'u', 'i', 't', '\n'};
    Result<std::size_t> written = child->write_input(line);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Broken pipe");
}

TEST(LauncherMain, TheLauncherFolderIsTheProgramsParent) {
    EXPECT_EQ(launcher_folder_of("/opt/varlo/varlo-launcher"), std::filesystem::path("/opt/varlo"));
    // A bare name has no parent part, so the result is the empty path.
    EXPECT_EQ(launcher_folder_of("varlo-launcher"), std::filesystem::path());
}

}  // namespace
}  // namespace varlo
