/*
 * Runs the launcher window one frame at a time on a fake clock, with shell scripts standing in for
 * installed games and with worker replies sent by hand. A test opens the window, gives it a
 * command through type_line or an action through pending_action, runs frames, and then reads the
 * window's state, panel.cfg or the calls the fixture recorded. A reply that a test sends is picked
 * up by a later frame, so a frame() stands between sending it and checking its effect. The news,
 * download and account replies come over separate channels, and each new update check brings a new
 * news channel.
 */
#include "varlo-launcher/window/launcher_frame.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/wait_until.hpp"
#include "tests/varlo-launcher/window/launcher_frame_fixture.hpp"

namespace varlo {
namespace {

using testing::LauncherFrames;
using Kinds = LauncherActionKinds;

// A game that stays alive and shows no window, so game_start stays set while a test looks at it.
// exec puts sleep in the shell's place, so the pid that was started is the pid that keeps running.
const std::string runs_on = "#!/bin/sh\nexec sleep 120\n";

// The third field is the same filler in each release, so two releases made with equal version and
// size compare equal. The checks against downloads rely on that.
Release release(std::string version, std::uint64_t bytes = 1'000'000) {
    return Release{std::move(version), bytes, std::string(64, 'a')};
}

TEST_F(LauncherFrames, OpeningStartsTheWorkersAndReadsTheVersions) {
    install("0.0.4-p17");
    install("0.0.5-p1");
    open({}, {"launcher updated to 0.0.5-p1", false});
    // Opening starts one news worker by itself. Later tests count from here: the first typed
    // update makes the size 2.
    EXPECT_EQ(news.size(), 1u);
    // The newest version comes first, although the older one was installed first.
    EXPECT_EQ(window->installed, (std::vector<std::string>{"0.0.5-p1", "0.0.4-p17"}));
    EXPECT_EQ(window->launcher_file, launcher_folder.path() / "varlo-launcher");
    EXPECT_EQ(window->account, AccountState(AccountStateKinds::Connecting{}));
    EXPECT_EQ(frame(), FrameEnd::go_on);
    EXPECT_EQ(window->message, (MessageLine{"launcher updated to 0.0.5-p1", false}));
}

TEST_F(LauncherFrames, AGameThatEndsBeforeItsWindowIsReportedAndASecondLaunchWorks) {
    const std::filesystem::path runs = scripts.path() / "runs";
    // The stub adds a line to the file at each run, so the file counts the launches, and exit code
    // 3 is the one the message must show.
    install("0.0.4-p17", fmt::format("#!/bin/sh\necho run >> '{}'\nexit 3\n", runs.string()));
    open();
    const MessageLine ended{"the game closed while starting (exit code: 3)", true};
    // The message of the first round is still on the window when the second begins. The file's
    // content, two lines by then, is what proves that the game really ran again.
    for (const std::string_view twice : {"run\n", "run\nrun\n"}) {
        EXPECT_EQ(type_line("game"), FrameEnd::go_on);
        // The process ends in real time, not on the fake clock, so frames are run until one of
        // them notices the exit. The window must stay open for it.
        ASSERT_TRUE(test::wait_until([&] { return frame() == FrameEnd::go_on && window->message == ended; }));
        EXPECT_FALSE(window->game_start);
        EXPECT_EQ(read_whole_file(runs).value_or(""), twice);
    }
}

TEST_F(LauncherFrames, ALaunchSaysItIsStarting) {
    install("0.0.4-p17", runs_on);
    open();
    type_line("game");
    ASSERT_TRUE(window->game_start);
    EXPECT_EQ(window->message, (MessageLine{"starting...", false}));
}

TEST_F(LauncherFrames, AGameEndedByASignalGivesTheShellsCode) {
    // $$ is the shell's own pid, so the stub ends itself with SIGTERM. That is signal 15, and
    // shells report such an end as 128 + 15 = 143.
    install("0.0.4-p17", "#!/bin/sh\nkill -TERM $$\n");
    open();
    type_line("game");
    const MessageLine ended{"the game closed while starting (exit code: 143)", true};
    ASSERT_TRUE(test::wait_until([&] { return frame() == FrameEnd::go_on && window->message == ended; }));
}

TEST_F(LauncherFrames, ALaunchWhileOneWaitsDoesNothingAndGameEmptiesTheLine) {
    install("0.0.4-p17", runs_on);
    open();
    type_line("game");
    ASSERT_TRUE(window->game_start);
    const std::uint32_t first = window->game_start->process.pid();
    // The capital letter makes this an unknown command. It leaves an error on the message line, so
    // that the next check can tell an emptied line from one that was never set.
    type_line("Help");
    EXPECT_TRUE(window->message.is_error);
    type_line("game");
    // A launch that is ignored still clears the line: it shows neither the old error nor
    // "starting...". The unchanged pid below shows that no second process took the first one's
    // place.
    EXPECT_EQ(window->message, MessageLine{});
    EXPECT_EQ(window->game_start->process.pid(), first);
}

TEST_F(LauncherFrames, TheWindowClosesAtTheFrameTheGameShowsItsWindow) {
    install("0.0.4-p17", runs_on);
    open();
    type_line("game");
    ASSERT_TRUE(window->game_start);
    // The choices are on disk as soon as the launch is under way, long before the window closes.
    // There is no version line because nothing is picked, while empty options still get their
    // lines, with a space at the end.
    EXPECT_EQ(panel_cfg(), "options game \noptions editor \n");
    const Instant started = window->game_start->started;
    while (seconds_between(started, driver.now) < 5.0) ASSERT_EQ(frame(), FrameEnd::go_on);
    // From here the fixture reports a shown window for the started process, and the very next
    // frame closes the launcher.
    shown_pid = window->game_start->process.pid();
    EXPECT_EQ(frame(), FrameEnd::close);
}

TEST_F(LauncherFrames, WithoutAWindowTheWaitEndsPastThirtySecondsNotAtThem) {
    install("0.0.4-p17", runs_on);
    open();
    type_line("game");
    ASSERT_TRUE(window->game_start);
    const Instant started = window->game_start->started;
    // The clock moves on by one frame_step before a frame is run, so setting it one step short of
    // 30 s puts the first frame at 30 s and the second one step past it. The wait must end
    // strictly after 30 s.
    driver.now = started + std::chrono::seconds(30) - ui::testing::UiDriver::frame_step;
    EXPECT_EQ(frame(), FrameEnd::go_on);  // exactly 30 s after the start
    EXPECT_EQ(frame(), FrameEnd::close);
}

TEST_F(LauncherFrames, TheLaunchGetsTheWindowsRectangleAndTheOptions) {
    // The stub writes its arguments, so the launch's command line is seen.
    const std::filesystem::path report = scripts.path() / "report";
    // The arguments go to a .part file that is then renamed. A rename shows the finished file in
    // one step, so the wait below can't read a half-written report.
    install("0.0.4-p17",
            fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > '{0}.part' && mv '{0}.part' '{0}'\n", report.string()));
    PanelSettings settings;
    settings.game_options = "-cg_fov 110";
    open(settings);
    type_line("game");
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(report); }));
    // One argument to a line: the flag, the four numbers of the rectangle, then the launch
    // options, split at the space into two arguments.
    EXPECT_EQ(read_whole_file(report).value_or(""), "--menu\n10\n20\n900\n540\n-cg_fov\n110\n");
}

TEST_F(LauncherFrames, AFailedLaunchIsTheErrorLine) {
    open();
    // With nothing installed the launch fails before any process exists, so the error is there at
    // once and no frames have to be waited for.
    type_line("game");
    EXPECT_EQ(window->message, (MessageLine{"no version of varlo is installed", true}));
    EXPECT_FALSE(window->game_start);
}

TEST_F(LauncherFrames, UpdateCheckWithNoBackend) {
    open();
    type_line("update");
    EXPECT_EQ(window->message, (MessageLine{"checking for updates...", false}));
    ASSERT_EQ(news.size(), 2u);
    EXPECT_TRUE(news.front().closed());  // the first worker's replies no longer count
    // The reply goes to the newest channel, since that is the one the window listens to after an
    // update.
    news.back().send(NewsReplyKinds::BackendUnreachable{});
    frame();
    EXPECT_EQ(window->message, (MessageLine{"can't check for updates: varlo servers not reachable", true}));
    // A failed check has to clear the flag as well, because an update typed while it is set does
    // nothing.
    EXPECT_FALSE(window->update_check_pending);
}

TEST_F(LauncherFrames, UpdateCheckWithTheFirstReleaseInstalled) {
    install("0.0.4-p17");
    open();
    type_line("update");
    news.back().send(NewsReplyKinds::News{"hello"});
    // The first entry of the list decides, not the highest number. 0.0.4-p17 leads it and is
    // installed, so the answer is "up to date" even though 0.0.5-p1 stands second.
    news.back().send(NewsReplyKinds::Releases{{release("0.0.4-p17"), release("0.0.5-p1")}});
    frame();
    EXPECT_EQ(window->message, (MessageLine{"up to date (0.0.4-p17)", false}));
    EXPECT_EQ(window->news, "hello");
    EXPECT_TRUE(downloads.empty());
}

TEST_F(LauncherFrames, UpdateCheckStartsTheDownloadOfAMissingFirstRelease) {
    install("0.0.4-p17");
    open();
    type_line("update");
    news.back().send(NewsReplyKinds::Releases{{release("0.0.5-p1", 2'500'000), release("0.0.4-p17")}});
    frame();
    // A typed update goes on to the download without a further click. The size in the message is
    // rounded half to even: 2'500'000 bytes are 2.5 mb and read as 2.
    EXPECT_EQ(downloads, (std::vector<Release>{release("0.0.5-p1", 2'500'000)}));
    EXPECT_EQ(window->message, (MessageLine{"downloading 0.0.5-p1 (2 mb)...", false}));
    EXPECT_EQ(window->installing, "0.0.5-p1");
}

TEST_F(LauncherFrames, UpdateCheckWithAnEmptyList) {
    open();
    type_line("updates");
    // The inner braces are an empty list of releases. It counts as an answer from the server, so
    // the line is not an error.
    news.back().send(NewsReplyKinds::Releases{{}});
    frame();
    EXPECT_EQ(window->message, (MessageLine{"no versions on the server yet", false}));
}

TEST_F(LauncherFrames, AnUpdateCheckWhileOneIsPendingOrADownloadRunsDoesNothing) {
    open();
    // The check made at opening has had no reply yet but does not count as pending, so this update
    // is accepted and starts worker number two. The one after it is ignored.
    type_line("update");
    type_line("update");
    EXPECT_EQ(news.size(), 2u);
    // Nothing is installed, so this reply starts a download, which is the second state in which an
    // update must be ignored. The count of workers stays at 2.
    news.back().send(NewsReplyKinds::Releases{{release("0.0.5-p1")}});
    frame();
    ASSERT_TRUE(window->installing);
    type_line("update");
    EXPECT_EQ(news.size(), 2u);
    EXPECT_FALSE(window->update_check_pending);
    EXPECT_EQ(window->message, MessageLine{});
}

TEST_F(LauncherFrames, DownloadSizesInWholeMegabytes) {
    const struct {
        std::uint64_t bytes;
        std::string text;
    } cases[] = {{1'500'000, "downloading v (2 mb)..."},
                 {2'500'000, "downloading v (2 mb)..."},
                 {499'999, "downloading v (0 mb)..."},
                 {500'000'000, "downloading v (500 mb)..."}};
    open();
    for (const auto& c : cases) {
        // Sets the action directly, in place of a button, so that the size can be chosen freely.
        window->pending_action = Kinds::Install{release("v", c.bytes)};
        frame();
        EXPECT_EQ(window->message.text, c.text) << c.bytes;
        // Ends this download so that the next case can start one. An install asked for while
        // another runs is ignored.
        download->send(DownloadResultKinds::Failed{"no"});
        frame();
    }
}

TEST_F(LauncherFrames, AFailedDownloadIsTheErrorLineAndFreesTheButtons) {
    open();
    window->pending_action = Kinds::Install{release("0.0.5-p1")};
    frame();
    window->pending_action = Kinds::Install{release("0.0.6-p1")};
    frame();  // ignored: one download at a time
    EXPECT_EQ(downloads.size(), 1u);
    download->send(DownloadResultKinds::Failed{"the download of 0.0.5-p1 is damaged (wrong checksum): try again"});
    frame();
    EXPECT_EQ(window->message, (MessageLine{"the download of 0.0.5-p1 is damaged (wrong checksum): try again", true}));
    // Both fields are cleared, which frees the window for another install.
    EXPECT_FALSE(window->installing);
    EXPECT_FALSE(window->download);
}

TEST_F(LauncherFrames, AnInstalledFirstReleaseIsPickedAndListed) {
    install("0.0.4-p17");
    PanelSettings settings;
    settings.picked_version = "0.0.4-p17";
    open(settings);
    news.back().send(NewsReplyKinds::Releases{{release("0.0.5-p1")}});
    frame();
    window->pending_action = Kinds::Install{release("0.0.5-p1")};
    frame();
    // No real download happens here, so the test puts the version on disk itself. It must do so
    // before the Installed reply, as the list of installed versions is read again in answer to it.
    install("0.0.5-p1");
    download->send(DownloadResultKinds::Installed{"0.0.5-p1"});
    frame();
    EXPECT_EQ(window->message, (MessageLine{"installed 0.0.5-p1", false}));
    EXPECT_EQ(window->installed, (std::vector<std::string>{"0.0.5-p1", "0.0.4-p17"}));
    // The pick moves from 0.0.4-p17 to the new version, which is the first release in the list.
    EXPECT_EQ(window->settings.picked_version, "0.0.5-p1");
    EXPECT_EQ(panel_cfg(), "version 0.0.5-p1\noptions game \noptions editor \n");
    EXPECT_FALSE(restarted_as);  // its launcher is not newer than this one
}

TEST_F(LauncherFrames, AnOlderInstalledVersionIsNotPicked) {
    install("0.0.5-p1");
    open();
    news.back().send(NewsReplyKinds::Releases{{release("0.0.5-p1"), release("0.0.3-p1")}});
    frame();
    window->pending_action = Kinds::Install{release("0.0.3-p1")};
    frame();
    install("0.0.3-p1");
    download->send(DownloadResultKinds::Installed{"0.0.3-p1"});
    frame();
    EXPECT_EQ(window->message, (MessageLine{"installed 0.0.3-p1", false}));
    // 0.0.3-p1 is installed on request but stands behind 0.0.5-p1 in the list, so the pick stays
    // unset.
    EXPECT_EQ(window->settings.picked_version, std::nullopt);
}

TEST_F(LauncherFrames, ANewerLauncherInTheInstallRestartsIntoIt) {
    // This file plays the running launcher. The third argument of install() below is the launcher
    // that comes inside the version, and its text tells the two apart.
    testing::write_file(launcher_folder.path() / "varlo-launcher", "this launcher");
    open();
    window->pending_action = Kinds::Install{release("0.0.5-p1")};
    frame();
    install("0.0.5-p1", "#!/bin/sh\nexit 0\n", "the newer launcher");
    download->send(DownloadResultKinds::Installed{"0.0.5-p1"});
    frame();
    EXPECT_EQ(restarted_as, "0.0.5-p1");
    EXPECT_EQ(read_whole_file(launcher_folder.path() / "varlo-launcher").value_or(""), "the newer launcher");
    // The new pick is already written when the restart is asked for, so it outlives this process.
    EXPECT_EQ(panel_cfg(), "version 0.0.5-p1\noptions game \noptions editor \n");
}

TEST_F(LauncherFrames, ARestartedLauncherDoesNotUpdateItselfFromTheWindow) {
    testing::write_file(launcher_folder.path() / "varlo-launcher", "this launcher");
    // Marks this launcher as one that has already been updated. With it set, even a newer launcher
    // in an install leaves the file alone and asks for no restart, so restarts can't follow one
    // another.
    services.launcher_updated = "0.0.5-p1";
    open();
    window->pending_action = Kinds::Install{release("0.0.6-p1")};
    frame();
    install("0.0.6-p1", "#!/bin/sh\nexit 0\n", "the newer launcher");
    download->send(DownloadResultKinds::Installed{"0.0.6-p1"});
    frame();
    EXPECT_FALSE(restarted_as);
    EXPECT_EQ(read_whole_file(launcher_folder.path() / "varlo-launcher").value_or(""), "this launcher");
    EXPECT_EQ(window->message, (MessageLine{"installed 0.0.6-p1", false}));
}

TEST_F(LauncherFrames, TheAccountLineTakesOneStateAFrame) {
    open();
    account.send(AccountStateKinds::Offline{});
    account.send(AccountStateKinds::NotSignedIn{});
    // Both states are waiting by now, but the frame takes one and leaves the other for the next,
    // so neither is skipped.
    frame();
    EXPECT_EQ(window->account, AccountState(AccountStateKinds::Offline{}));
    frame();
    EXPECT_EQ(window->account, AccountState(AccountStateKinds::NotSignedIn{}));
}

TEST_F(LauncherFrames, SettingsReachPanelCfgAtTheEndOfTheFrameThatChangedThem) {
    install("0.0.4-p17");
    install("0.0.5-p1");
    PanelSettings read;
    read.saved = PanelChoices{};  // as read from a file holding nothing
    open(read);
    frame();
    EXPECT_EQ(panel_cfg(), "<none>");  // nothing changed

    type_line("options game   -cg_fov 110 +exec mycfg  ");
    EXPECT_EQ(window->message, (MessageLine{"game launch options: \"-cg_fov 110 +exec mycfg\"", false}));
    // The spaces around the options are trimmed before they are stored, so neither the message nor
    // the file has them.
    EXPECT_EQ(panel_cfg(), "options game -cg_fov 110 +exec mycfg\noptions editor \n");
    type_line("version 0.0.4-p17");
    // The version line is written first, although the options were changed before it.
    EXPECT_EQ(panel_cfg(), "version 0.0.4-p17\noptions game -cg_fov 110 +exec mycfg\noptions editor \n");
}

TEST_F(LauncherFrames, QuittingWritesPanelCfg) {
    open();
    window->settings.game_options = "+exec late";
    // With saved equal to the choices, the comparison at the end of a frame finds nothing to
    // write. The file checked below must therefore come from quitting.
    window->settings.saved = static_cast<const PanelChoices&>(window->settings);  // as if saved earlier
    EXPECT_EQ(frame(true), FrameEnd::close);
    EXPECT_EQ(panel_cfg(), "options game +exec late\noptions editor \n");
}

TEST_F(LauncherFrames, QuitAndExitCloseTheWindow) {
    // Words after quit are ignored. The window is opened afresh for each line, since the one
    // before has closed.
    for (const std::string line : {"quit now", "exit"}) {
        open();
        EXPECT_EQ(type_line(line), FrameEnd::close) << line;
    }
}

TEST_F(LauncherFrames, TheServerAppAndTheShortcut) {
    open();
    type_line("server");
    EXPECT_EQ(server_apps, 1);
    EXPECT_EQ(window->message, (MessageLine{"opened the server app", false}));
    type_line("shortcut game");
    ASSERT_EQ(shortcuts.size(), 1u);
    // The shortcut leads to the launcher's own file and not to a game in a version folder.
    EXPECT_EQ(shortcuts[0].first, launcher_folder.path() / "varlo-launcher");
    EXPECT_EQ(window->message, (MessageLine{"made the desktop shortcut \"varlo\"", false}));
    // Replaces the service while the window is open. The reason it gives is appended to the
    // launcher's own words and shown as an error.
    services.open_server_app = [](const std::filesystem::path&) -> Status { return failure("No such file"); };
    type_line("server");
    EXPECT_EQ(window->message, (MessageLine{"can't open the server app: No such file", true}));
}

}  // namespace
}  // namespace varlo
