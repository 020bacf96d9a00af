/*
 * Runs the built launcher as a separate process and checks its output, its exit status and the
 * files it leaves in the launcher folder and under HOME. The fixture gives each test a fresh copy
 * of the launcher and an empty home, so what is found there comes from the test or its runs. Some
 * installs use small text files as programs; others use the real build in VARLO_RELEASE_FOLDER,
 * which has to exist. Results are read back partly through the launcher's own functions and partly
 * by outside means such as sha256sum.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/varlo-launcher/desktop_entry_reader.hpp"
#include "tests/varlo-launcher/launcher_process.hpp"
#include "ui/builtin_font.hpp"
#include "ui/data_folder_setup.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"

namespace varlo {
namespace {

using testing::LauncherProcessTest;
using testing::write_file;

// Lists everything below the folder, sub-folders included, as sorted paths relative to it. A
// folder that doesn't exist gives an empty list, because the overload with an error_code returns
// the end iterator instead of throwing. An empty result therefore doesn't prove that the folder is
// there.
std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::ranges::sort(names);
    return names;
}

// Permission bits as a number to compare with an octal literal. status follows links, so a link
// reports the mode of its target.
unsigned mode_of(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class LauncherProgram : public LauncherProcessTest {};

TEST_F(LauncherProgram, VersionPrintsTheVersionAndTouchesNothing) {
    const testing::LauncherRun result = run({"--version"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "0.0.4-p17\n");
    EXPECT_FALSE(std::filesystem::exists(home / ".varlo"));
}

TEST_F(LauncherProgram, InstallWithoutABuildFolderIsTheUsage) {
    const testing::LauncherRun result = run({"--install"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.output, "usage: varlo-launcher --install <build folder>\n");
}

// Without a display the window cannot be made: the system's text, exit 1.
// (The windows themselves are tested under Xvfb, tests/varlo-launcher/window_process.)
TEST_F(LauncherProgram, AWindowThatCannotBeMadeIsFatal) {
    struct Case {
        std::vector<std::string> arguments;
        std::string_view output;
    };
    const Case cases[] = {
        {{}, "the launcher can't open its window: x11 not available\n"},
        {{"--versoin"}, "the launcher can't open its window: x11 not available\n"},
        {{"--capture"}, "the launcher can't open its window: x11 not available\n"},
    };
    for (const Case& c : cases) {
        // The fixture asks for the x11 driver by name, so removing DISPLAY makes the window fail
        // even on a machine that has a display.
        const testing::LauncherRun result = run(c.arguments, {{"DISPLAY", std::nullopt}});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.output, c.output);
    }
}

// The server app's window that cannot open ends the launcher with the
// system's reason (here: a video driver this machine does not have).
TEST_F(LauncherProgram, AServerAppWindowThatCannotOpenIsFatal) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--server"},
                                                      std::vector<std::string>{"--server", "foo"}}) {
        // The fixture already sets SDL_VIDEODRIVER to x11. This change comes later in the list and
        // replaces it, as the driver name in the message shows.
        const testing::LauncherRun result = run(arguments, {{"SDL_VIDEODRIVER", "nonexistent"}});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.output, "the server app can't open its window: nonexistent not available\n");
    }
}

// A build folder without the dedicated server installs nothing: no
// version, no staging left, no panel.cfg.
TEST_F(LauncherProgram, AFailedInstallInstallsNothing) {
    const std::filesystem::path build = root / "build";
    write_file(build / "varlo", "client");
    const testing::LauncherRun result = run({"--install", build.string()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.output, fmt::format("can't copy {}/varlo-ds: No such file or directory\n", build.string()));
    EXPECT_TRUE(installed_versions(launcher_folder).empty());
    // This holds whether staging was emptied or removed, since entries_of gives an empty list for
    // both. The versions folder is checked with exists because there even an empty one would be
    // wrong.
    EXPECT_TRUE(entries_of(launcher_folder / "staging").empty());
    EXPECT_FALSE(std::filesystem::exists(launcher_folder / "versions"));
    EXPECT_FALSE(std::filesystem::exists(home / ".varlo/panel.cfg"));
}

TEST_F(LauncherProgram, AnInstalledVersionStaysWhenAnInstallFails) {
    const std::filesystem::path build = root / "build";
    write_file(build / "varlo", "client");
    write_file(build / "varlo-ds", "server");
    // Text files pass as programs here, so an install copies what it finds without looking at the
    // contents.
    ASSERT_EQ(run({"--install", build.string()}).exit_status, 0);
    const std::string panel = read_whole_file(home / ".varlo/panel.cfg").value();
    std::filesystem::remove(build / "varlo-ds");
    // The client changes as well, so that a half-done install would show: replacing files one by
    // one would leave the newer client beside the old server.
    write_file(build / "varlo", "a newer client");
    EXPECT_EQ(run({"--install", build.string()}).exit_status, 1);
    EXPECT_EQ(read_whole_file(launcher_folder / "versions/0.0.4-p17/varlo").value(), "client");
    EXPECT_EQ(read_whole_file(launcher_folder / "versions/0.0.4-p17/varlo-ds").value(), "server");
    EXPECT_EQ(read_whole_file(home / ".varlo/panel.cfg").value(), panel);
}

// The build of this tree, through build/release's links: the programs
// byte for byte, runnable, their record what sha256sum checks, panel.cfg
// and the data folder as a first run leaves them.
TEST_F(LauncherProgram, InstallsThisBuild) {
    const testing::LauncherRun result = run({"--install", VARLO_RELEASE_FOLDER});
    const std::filesystem::path version = launcher_folder / "versions/0.0.4-p17";
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, fmt::format("installed {}\n", version.string()));
    EXPECT_EQ(entries_of(version), (std::vector<std::string>{".installed", "varlo", "varlo-ds"}));
    for (const char* program : {"varlo", "varlo-ds"}) {
        const std::filesystem::path installed = version / program;
        // symlink_status doesn't follow links, so this fails if a link in the build folder was
        // copied as a link and not as the file it points to.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(installed))) << program;
        EXPECT_EQ(mode_of(installed), 0755u) << program;
        // Compared inside EXPECT_TRUE, so that a mismatch doesn't print the bytes of two whole
        // programs.
        EXPECT_TRUE(read_whole_file_bytes(installed).value() ==
                    read_whole_file_bytes(std::filesystem::path(VARLO_RELEASE_FOLDER) / program).value())
            << program;
    }
    // The record holds bare names, which sha256sum looks up in the current folder, hence the cd.
    // With --strict a badly formed line fails the check too, where it would otherwise just give a
    // warning.
    const std::string check = fmt::format("cd '{}' && sha256sum --quiet --strict -c .installed", version.string());
    EXPECT_EQ(std::system(check.c_str()), 0);
    EXPECT_EQ(installed_versions(launcher_folder), std::vector<std::string>{"0.0.4-p17"});
    EXPECT_TRUE(entries_of(launcher_folder / "staging").empty());

    // No options have been set, so both options lines end in a blank with nothing after it.
    EXPECT_EQ(read_whole_file(home / ".varlo/panel.cfg").value(),
              "version 0.0.4-p17\noptions game \noptions editor \n");
    EXPECT_EQ(mode_of(home / ".varlo"), 0700u);
    std::vector<std::string> expected{"panel.cfg"};
    for (std::string_view folder : data_sub_folders()) {
        // entries_of lists each level of a tree, so a folder is expected together with its
        // parents: a/b adds a/b and then a. The parent of a one-part relative path is empty, which
        // ends the loop; an absolute path would never get there, since the root is its own parent.
        for (std::filesystem::path part = folder; !part.empty(); part = part.parent_path())
            expected.push_back(part.string());
    }
    for (const BuiltinFile& file : builtin_files()) {
        expected.emplace_back(file.path);
        EXPECT_EQ(read_whole_file(home / ".varlo" / file.path).value(), file.bytes);
    }
    std::ranges::sort(expected);
    // Folders with a common parent add it more than once. unique drops only equal neighbours, so
    // the sort has to come first.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(entries_of(home / ".varlo"), expected);
}

// Installing again while the installed server runs: the running server
// keeps its old files and still answers its console.
TEST_F(LauncherProgram, InstallsOverARunningServer) {
    ASSERT_EQ(run({"--install", VARLO_RELEASE_FOLDER}).exit_status, 0);
    const std::filesystem::path server_home = root / "server-home";
    std::filesystem::create_directories(server_home);
    // Port 0 leaves the choice of a free port to the system, so the test doesn't collide with
    // another server on the machine.
    test::ProgramProcess server(launcher_folder / "versions/0.0.4-p17/varlo-ds", server_home,
                                {"+set", "net_port", "0", "+set sv_master \"\"", "+map", "square"});
    // Waits until the server is really up, so that the second install replaces a program that is
    // in use.
    ASSERT_TRUE(server.line_starting("listening on udp port "));
    const testing::LauncherRun again = run({"--install", VARLO_RELEASE_FOLDER});
    EXPECT_EQ(again.exit_status, 0) << again.output;
    EXPECT_EQ(installed_versions(launcher_folder), std::vector<std::string>{"0.0.4-p17"});
    EXPECT_TRUE(entries_of(launcher_folder / "staging").empty());
    // The server can act on this line only if it outlived the replacement of its files, and exit
    // status 0 shows that it ended in the normal way.
    server.write("quit\n");
    std::optional<test::ProcessEnd> end = server.wait();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
}

class LauncherShortcuts : public LauncherProcessTest {
protected:
    // --shortcuts fails without a desktop folder, so the fixture makes one in the empty home.
    LauncherShortcuts() { std::filesystem::create_directories(home / "Desktop"); }
};

TEST_F(LauncherShortcuts, MakesTheLauncherAndGameShortcutsTwice) {
    // Shortcuts with these two names are removed by the run: the listing after the loop holds the
    // two new files and nothing else.
    write_file(home / "Desktop/varlo panel.desktop", "old");
    write_file(home / "Desktop/varlo replays.desktop", "old");
    // The second round meets the files of the first and has to succeed with the same output.
    for (int i = 0; i < 2; ++i) {
        const testing::LauncherRun result = run({"--shortcuts"});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, "desktop shortcuts: varlo launcher, varlo\n");
    }
    EXPECT_EQ(entries_of(home / "Desktop"), (std::vector<std::string>{"varlo launcher.desktop", "varlo.desktop"}));
    const testing::DesktopEntry launcher =
        testing::read_desktop_entry(read_whole_file(home / "Desktop/varlo launcher.desktop").value());
    EXPECT_EQ(launcher.exec, std::vector<std::string>{(launcher_folder / "varlo-launcher").string()});
    const testing::DesktopEntry game =
        testing::read_desktop_entry(read_whole_file(home / "Desktop/varlo.desktop").value());
    EXPECT_EQ(game.exec, (std::vector<std::string>{(launcher_folder / "varlo-launcher").string(), "--launch", "game"}));
    EXPECT_EQ(game.keys.at("Path"), launcher_folder.string());
    EXPECT_EQ(mode_of(home / "Desktop/varlo.desktop"), 0755u);
}

TEST_F(LauncherShortcuts, ALauncherFolderWithABlankAndADollar) {
    // In an Exec line a blank separates arguments and a dollar sign is a reserved character, so
    // the path has to be quoted and escaped for the reader to get it back as one argument. Path
    // holds a single folder and isn't split into arguments.
    const std::filesystem::path folder = root / "my $games";
    place_launcher(folder);
    ASSERT_EQ(run({"--shortcuts"}, {}, folder).exit_status, 0);
    const testing::DesktopEntry game =
        testing::read_desktop_entry(read_whole_file(home / "Desktop/varlo.desktop").value());
    EXPECT_EQ(game.exec, (std::vector<std::string>{(folder / "varlo-launcher").string(), "--launch", "game"}));
    EXPECT_EQ(game.keys.at("Path"), folder.string());
}

TEST_F(LauncherShortcuts, TheDesktopOfUserDirs) {
    std::filesystem::create_directories(home / "Bureau");
    // The fixture's Desktop folder exists too, but the entry in user-dirs.dirs goes first, with
    // $HOME expanded, and Desktop stays empty.
    write_file(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    ASSERT_EQ(run({"--shortcuts"}).exit_status, 0);
    EXPECT_EQ(entries_of(home / "Bureau"), (std::vector<std::string>{"varlo launcher.desktop", "varlo.desktop"}));
    EXPECT_TRUE(entries_of(home / "Desktop").empty());
}

TEST_F(LauncherShortcuts, NoDesktopFolder) {
    // With no user-dirs.dirs either, the launcher falls back to Desktop under HOME and names that
    // path in its message. The run stops at the launcher's shortcut, so the game's isn't
    // mentioned.
    std::filesystem::remove(home / "Desktop");
    const testing::LauncherRun result = run({"--shortcuts"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.output, fmt::format("can't make the varlo launcher shortcut: no desktop folder ({}/Desktop)\n",
                                         home.path().string()));
}

}  // namespace
}  // namespace varlo
