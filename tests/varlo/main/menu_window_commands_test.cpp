// The menu, window and single-job commands typed into a whole client: the
// tabs and windows they choose in a game and in the game menu, the classic
// folder lines and playing a sound file.

#include "varlo/commands/menu_window_commands.hpp"

#include <gtest/gtest.h>

#include "tests/varlo/main/client_command_lines.hpp"

namespace varlo {
namespace {

using testing::ClientHarness;
using testing::TypedCommands;
using Lines = std::vector<std::string>;

// Notes each list refresh; draws nothing.
class RecordingBrowser final : public BrowserLibraryLeaderboard {
public:
    // Keeps a reference, not a copy, so the test can read the noted refreshes in its own list.
    explicit RecordingBrowser(std::vector<std::string>& refreshes) : refreshes_(refreshes) {}
    // The address is copied into a string of its own, because the view may not outlast the call.
    void refresh_server_list(ServerBrowser&, std::string_view backend_base) override {
        refreshes_.emplace_back(backend_base);
    }
    // The empty answers here and in the body below hold no address, so this browser never asks to
    // join a server.
    std::optional<SocketAddress> server_browser_window(ui::UiContext&, ServerBrowser&) override { return {}; }
    std::optional<SocketAddress> server_browser_body(ui::UiContext&, ServerBrowser&) override { return {}; }
    void library_tab_panel(ui::UiContext&, std::vector<std::string>&, LibraryState&, Console&,
                           GameFiles*) override {}
    void reset_library_state(LibraryState&) override {}
    void leaderboard_window(ui::UiContext&, MenuScreen&) override {}

private:
    std::vector<std::string>& refreshes_;
};

// Googletest builds a new fixture for each test, so the client and the list of refreshes start
// afresh. Nothing but the harness is usable before start().
class MenuCommands : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& arguments) {
        app = harness.started(arguments);
        ASSERT_NE(app, nullptr);
        // Put in before the first command is typed, so every refresh a command causes lands in the
        // list and none goes out to a backend.
        app->browser_library_leaderboard = std::make_unique<RecordingBrowser>(refreshes);
        typed.emplace(*app);
        // One run with no text goes ahead of the test's own commands, and its lines are dropped.
        typed->run("");
    }
    Lines run(std::string_view text) { return typed->run(text); }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    // Optional because it needs the client, which exists only once start() has run.
    std::optional<TypedCommands> typed;
    std::vector<std::string> refreshes;
};

TEST_F(MenuCommands, MenuTakesOnlyTheExactTabWords) {
    start({"--menu"});
    const Lines usage{"usage: menu play|servers|replays|settings|library|console (the game menu's tabs)"};
    // The words are compared with their case: Settings is refused although settings is a tab.
    EXPECT_EQ(run("menu Settings"), usage);
    EXPECT_EQ(run("menu"), usage);
    EXPECT_EQ(run("menu library"), Lines{});
    ASSERT_TRUE(app->menu_screen);
    EXPECT_EQ(app->menu_screen->tab, MenuTab::library);
    EXPECT_EQ(run("menu Settings"), usage);
    // A refused word leaves the tab chosen before it, here library.
    EXPECT_EQ(app->menu_screen->tab, MenuTab::library);
}

TEST_F(MenuCommands, EscmenuAloneOpensTheGameTab) {
    start({});
    app->escape_menu.emplace(create_escape_menu(app->frame_start));
    // Set to another tab first, so that finding game afterwards must be the command's doing.
    app->escape_menu->tab = EscapeTab::library;
    EXPECT_EQ(run("escmenu"), Lines{});
    EXPECT_TRUE(app->escape_menu_open);
    EXPECT_EQ(app->escape_menu->tab, EscapeTab::game);
    EXPECT_EQ(run("escmenu settings"), Lines{});
    EXPECT_EQ(app->escape_menu->tab, EscapeTab::settings);
    // Closed by hand, so the refusal below is seen neither to open the menu nor to change its tab.
    app->escape_menu_open = false;
    EXPECT_EQ(run("escmenu Servers"), Lines{"usage: escmenu game|servers|settings|library (in a game)"});
    EXPECT_FALSE(app->escape_menu_open);
    EXPECT_EQ(app->escape_menu->tab, EscapeTab::settings);
}

TEST_F(MenuCommands, ServerbrowserInAGameOpensWithARefreshThenCloses) {
    start({});
    run("cl_backend \"https://backend.test\"");
    EXPECT_EQ(run("serverbrowser"), Lines{});
    EXPECT_TRUE(app->browser.window_open);
    // The refresh gets the address that the cvar holds at the time of the command.
    EXPECT_EQ(refreshes, Lines{"https://backend.test"});
    EXPECT_EQ(run("serverbrowser"), Lines{});
    EXPECT_FALSE(app->browser.window_open);
    // Still the one refresh from the opening: closing the window asks for no list.
    EXPECT_EQ(refreshes.size(), 1u);
}

TEST_F(MenuCommands, ServerbrowserAndReplaysInTheGameMenuOnlyChooseTheTab) {
    start({"--menu"});
    // Set by hand: this flag decides whether the command picks a tab of the menu or opens a window
    // of its own.
    app->game_menu_shown = true;
    EXPECT_EQ(run("serverbrowser"), Lines{});
    EXPECT_EQ(app->menu_screen->tab, MenuTab::servers);
    EXPECT_FALSE(app->browser.window_open);
    EXPECT_TRUE(refreshes.empty());
    EXPECT_EQ(run("replays"), Lines{});
    EXPECT_EQ(app->menu_screen->tab, MenuTab::replays);
    EXPECT_FALSE(app->replay_viewer.open);
}

TEST_F(MenuCommands, ReplaysInAGameFlipsTheViewer) {
    start({});
    run("replays");
    EXPECT_TRUE(app->replay_viewer.open);
    // Switched on by hand, to show that closing the viewer also resets it.
    app->replay_viewer.show_list = true;
    run("replays");
    EXPECT_FALSE(app->replay_viewer.open);
    EXPECT_FALSE(app->replay_viewer.show_list) << "opened again, it starts on its demo";
}

TEST_F(MenuCommands, ReplaysInTheReplayViewersOwnClientKeepsItOpen) {
    start({"--menu", "+replays"});
    ASSERT_TRUE(app->replays_mode);
    app->game_menu_shown = true;  // nothing runs, but the game menu is not this client's
    EXPECT_EQ(run("replays"), Lines{});
    EXPECT_TRUE(app->replay_viewer.open) << "opened";
    // In a game the second command would close the viewer. Here the replay client's mode overrides
    // the flip.
    EXPECT_EQ(run("replays"), Lines{});
    EXPECT_TRUE(app->replay_viewer.open) << "stays open";
}

TEST_F(MenuCommands, QlpathLines) {
    start({});
    EXPECT_EQ(run("qlpath auto"), Lines{"quake live: looking for it ourselves again (restart varlo)"});
    // Going back to the automatic search leaves no stored path behind.
    EXPECT_FALSE(std::filesystem::exists(harness.data_folder() / "qlpath.txt"));
    // The folder gets a baseq3 inside, as a real Quake Live folder has, before its path is given
    // to the command.
    std::filesystem::create_directories(harness.home / "Quake Live/baseq3");
    const std::string folder = (harness.home / "Quake Live").string();
    // The path has a space in it and is typed without quotes, yet comes back whole: the command
    // takes all that follows its name as one path.
    EXPECT_EQ(run("qlpath " + folder), Lines{"quake live: " + folder + " (restart varlo to use it)"});
    EXPECT_EQ(run("qlpath"), Lines{"quake live: " + folder});
}

TEST_F(MenuCommands, PlayRefusals) {
    start({});
    // The name ends in .wav but the bytes are plain text, so it is the content that gets the file
    // refused.
    harness.write_data_file("sounds/note.wav", "this is text, not a sound");
    EXPECT_EQ(run("play"), Lines{"usage: play <path>"});
    EXPECT_EQ(run("play sounds/note.wav"), Lines{"can't play sounds/note.wav: not a wav or ogg file"});
    EXPECT_EQ(run("play sounds/none.wav"), Lines{"can't play sounds/none.wav: no such file"});
    app->audio_output.reset();
    // The same file was refused for its content a moment ago. Now the missing device is reported
    // instead, so that is checked before the content.
    EXPECT_EQ(run("play sounds/note.wav"), Lines{"no sound device"});
}

}  // namespace
}  // namespace varlo
