// The escape menu as the menu frame draws it, with the program's screens
// (the recording browser standing in for the server list and library):
// the game tab's rows and their commands, its info lines, the tab row, and
// the settings tab over the escape menu's own view.

#include <gtest/gtest.h>

#include <memory>

#include "common/cvar.hpp"
#include "tests/varlo/menu/menu_fixture.hpp"
#include "varlo/menu/escape_menu.hpp"

namespace varlo::testing {
namespace {

// Runs the base fixture's state through the program's own screens, while the services stay
// recorded. It starts in a game with the escape menu open and registers the two commands that the
// game tab's rows send.
struct EscapeFixture : MenuFixture {
    EscapeFixture() {
        // The game menu takes precedence over the escape menu, so it has to be off for the escape
        // menu to be drawn.
        at_menu = false;
        escape_open = true;
        register_command(console, "disconnect", "");
        register_command(console, "quit", "");
    }

    // Same steps as the base fixture's frame(), but with `program_screens` in place of the
    // recording ones. The MenuFrame lives for one frame only, so its results are copied out before
    // it goes; a join request from an earlier frame is overwritten.
    void escape_frame() {
        // Forgetting the tab while closed makes the next opening count as entering it again.
        if (!escape_open) escape.previous_tab = no_previous_tab;
        // The initialisers go by position and must follow the order of MenuFrame's fields.
        MenuFrame menu{show_console,  console,      console_input, loading,   at_menu ? &screen : nullptr,
                       false,         browser,      viewer,        {},        nullptr,
                       std::nullopt,  game_commands, escape_open,  false,     escape,
                       escape_lines,  nullptr,      pending,       nullptr,   {},
                       player_target, nullptr};
        MenuParts parts{services, *program_screens};
        driver.frame([&](ui::UiContext& context, Instant now) { run_menu_frame(context, menu, parts, now); });
        escape_drawn = menu.escape_drawn;
        join_request = menu.join_request;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) escape_frame();
    }
    // Two frames, because the press arrives in the first and the release, which makes the click,
    // in the second.
    void click(std::string_view label) {
        driver.click(label);
        frames(2);
    }

    // The queued names in order, without their arguments.
    std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const GameCommand& command : game_commands) names.push_back(command.name);
        return names;
    }

    std::unique_ptr<MenuScreens> program_screens = client_menu_screens();
};

// The row labels are padded with spaces to twelve characters, the length of "> disconnect", and
// are looked up with that padding. The two info lines are the base fixture's defaults.
TEST(EscapeMenu, TheGameTabsRowsTabsAndInfoLines) {
    EscapeFixture f;
    f.frames(3);
    for (const char* label : {"game", "servers", "settings", "library", "> resume    ", "> disconnect", "> quit      ",
                              "offline", "map square"}) {
        EXPECT_TRUE(f.driver.shows(label)) << label;
    }
    const float quit = ui::find_widget(f.driver.context, "> quit      ")->rect.Max.y;
    const float offline = ui::find_widget(f.driver.context, "offline")->rect.Min.y;
    EXPECT_GE(offline - quit, 8.0f) << "8 points of space before the info lines";
    EXPECT_LT(offline, ui::find_widget(f.driver.context, "map square")->rect.Min.y);
}

// The given lines replace the defaults, so "offline" must be gone.
TEST(EscapeMenu, ServerInfoLinesAreShownAsGiven) {
    EscapeFixture f;
    f.escape_lines = {"server 10.0.0.7:27960", "map aggressor", "players 2", "ping -"};
    f.frames(3);
    for (const std::string& line : f.escape_lines) EXPECT_TRUE(f.driver.shows(line)) << line;
    EXPECT_FALSE(f.driver.shows("offline"));
}

// Unlike resume and disconnect, quit leaves the menu open. The two extra frames show that the
// finished click is not counted again.
TEST(EscapeMenu, QuitQueuesQuitOncePerClickAndTheMenuStays) {
    EscapeFixture f;
    f.frames(3);
    f.click("> quit      ");
    EXPECT_EQ(f.commands(), std::vector<std::string>{"quit"});
    EXPECT_TRUE(f.escape_open);
    EXPECT_TRUE(f.escape_drawn);
    f.frames(2);
    EXPECT_EQ(f.commands().size(), 1u);
}

// Steps the frames one by one instead of using click(), to see the state between press and
// release: nothing may happen on the press.
TEST(EscapeMenu, DisconnectQueuesAndClosesInTheSameFrame) {
    EscapeFixture f;
    f.frames(3);
    f.driver.click("> disconnect");
    f.escape_frame();  // the press
    ASSERT_TRUE(f.escape_open);
    f.escape_frame();  // the release clicks
    EXPECT_EQ(f.commands(), std::vector<std::string>{"disconnect"});
    EXPECT_FALSE(f.escape_open);
    EXPECT_TRUE(f.escape_drawn) << "closed by the frame that drew it";
}

TEST(EscapeMenu, ResumeClosesWithoutACommand) {
    EscapeFixture f;
    f.frames(3);
    f.click("> resume    ");
    EXPECT_FALSE(f.escape_open);
    EXPECT_TRUE(f.commands().empty());
}

// A click on the tab that is already open leaves it open. The bodies are called in each frame they
// show, so the counts are only checked to be at least one.
TEST(EscapeMenu, TheTabRowOpensOtherTabs) {
    EscapeFixture f;
    f.frames(3);
    f.click("servers");
    EXPECT_EQ(f.escape.tab, EscapeTab::servers);
    EXPECT_GE(f.count(f.services.calls, "server_browser_body"), 1u);
    f.click("library");
    EXPECT_EQ(f.escape.tab, EscapeTab::library);
    EXPECT_GE(f.count(f.services.calls, "library_tab_panel"), 1u);
    f.click("library");
    EXPECT_EQ(f.escape.tab, EscapeTab::library);
}

// The answer is set after the tab has settled and is handed out once. The result is read straight
// after that frame, since another one would overwrite the join request.
TEST(EscapeMenu, AServerChosenInItsBrowserClosesTheMenuAndJoins) {
    EscapeFixture f;
    f.escape.tab = EscapeTab::servers;
    f.frames(2);
    f.services.choose = SocketAddress::ipv4({10, 0, 0, 7}, 27960);
    f.escape_frame();
    EXPECT_FALSE(f.escape_open);
    ASSERT_TRUE(f.join_request.has_value());
    EXPECT_EQ(*f.join_request, SocketAddress::ipv4({10, 0, 0, 7}, 27960));
}

// A click on the value turns "1" into "0" through a queued set command. The search text has to
// survive a change of tab and must not leak into the game menu's settings view, which is a
// separate record.
TEST(EscapeMenu, ItsSettingsTabSetsThroughTheWindowsListAndKeepsItsOwnSearch) {
    EscapeFixture f;
    register_cvar(f.console, "cg_shadows", "1", "draw shadows");
    f.escape.tab = EscapeTab::settings;
    f.frames(3);
    f.click("cg_shadows value");
    EXPECT_EQ(f.console[*find_cvar(f.console, "cg_shadows")].value, "0") << "set ran at the end of the menu";

    // The empty search field is found by its hint text.
    f.click("e.g. shadow, crosshair, fov");
    f.driver.type("shad");
    f.frames(2);
    EXPECT_EQ(f.escape.settings_view.search, "shad");
    f.click("library");
    f.click("settings");
    EXPECT_EQ(f.escape.tab, EscapeTab::settings);
    EXPECT_EQ(f.escape.settings_view.search, "shad");
    EXPECT_TRUE(f.screen.settings_view.search.empty());
}

}  // namespace
}  // namespace varlo::testing
