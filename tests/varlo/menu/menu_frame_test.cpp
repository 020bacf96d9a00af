/*
 * Runs the menu frame against recorded screens and services and checks which window it picks, what
 * it calls and what it hands back. A test sets state on the fixture, runs frames, then reads the
 * call logs, the changed records and the results copied out of the frame. The logs are not cleared
 * between frames, so their counts are totals since the fixture was made. Tab work depends on the
 * previous tab kept in the menu records, which is why many tests run the same state twice to show
 * that it happens once. A few tests call the cvar reader, the record creators or the console line
 * picker directly, and the last one uses the program's own screens and services.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/output.hpp"
#include "tests/varlo/menu/menu_fixture.hpp"
#include "varlo/leaderboard/leaderboard_window.hpp"
#include "ui/menu_prompt.hpp"
#include "varlo/menu/menu_prompt_panel.hpp"

namespace varlo::testing {
namespace {

const SocketAddress chosen_server = SocketAddress::ipv4({10, 0, 0, 7}, 27960);

// Only the title is filled in; the recorded load dialog does not look at the config.
PendingConfig waiting_config() {
    PendingConfig config;
    config.title = "duel";
    return config;
}

// An open console hides both the game menu and the waiting load window, but the overlays are still
// drawn. The waiting config is kept meanwhile, so its window appears in the first frame after the
// console closes, and it stays until the dialog gives an answer.
TEST(MenuFrame, ConsoleWindowAloneWhileOpenAndTheLoadWindowAfterIt) {
    MenuFixture f;
    f.show_console = true;
    f.pending = waiting_config();
    f.overlay = true;
    f.frame();
    EXPECT_TRUE(f.window_shown("console"));
    EXPECT_FALSE(f.menu_drawn);
    EXPECT_FALSE(f.window_shown("load config"));
    EXPECT_EQ(f.count(f.screens.calls, "config_load_dialog"), 0u);
    EXPECT_EQ(f.count(f.screens.calls, "menu_header"), 0u);
    EXPECT_EQ(f.count(f.screens.calls, "draw_overlays"), 1u);

    f.show_console = false;
    f.frame();
    EXPECT_FALSE(f.window_shown("console"));
    EXPECT_TRUE(f.menu_drawn);
    EXPECT_TRUE(f.window_shown("load config"));
    EXPECT_EQ(f.count(f.screens.calls, "config_load_dialog"), 1u);
    ASSERT_TRUE(f.pending.has_value());
}

// On the 1280 by 720 screen the console starts in the upper right quarter: x from 640 to 1280 and
// y from 0 to 360. The player may move and resize it, so neither flag may be set.
TEST(MenuFrame, ConsoleWindowPlacementAndFrame) {
    MenuFixture f;
    f.show_console = true;
    f.frame();
    const ImGuiWindow* window = ImGui::FindWindowByName("console");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Pos.x, 640.0f);
    EXPECT_FLOAT_EQ(window->Pos.y, 0.0f);
    EXPECT_FLOAT_EQ(window->Size.x, 640.0f);
    EXPECT_FLOAT_EQ(window->Size.y, 360.0f);
    EXPECT_FLOAT_EQ(window->WindowPadding.x, 8.0f);
    EXPECT_FLOAT_EQ(window->WindowBorderSize, 1.0f);
    EXPECT_FALSE(window->Flags & ImGuiWindowFlags_NoMove);
    EXPECT_FALSE(window->Flags & ImGuiWindowFlags_NoResize);
}

// The order is game menu, escape menu, server browser, replay viewer. Each case switches on
// everything that ranks below the expected window, so a wrong order draws a different one.
TEST(MenuFrame, ChoiceOfTheMainWindow) {
    struct Case {
        bool console, at_menu, escape, browser, viewer;
        const char* drawn;
    };
    const Case cases[] = {
        {false, false, true, true, true, "escape_menu"},
        {false, false, false, true, true, "server_browser_window"},
        {false, false, false, false, true, "replay_viewer_window"},
        {false, true, true, true, true, "menu_header"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so that the logs start empty and a count of one means this
        // frame.
        MenuFixture f;
        f.show_console = c.console;
        f.at_menu = c.at_menu;
        f.escape_open = c.escape;
        f.browser.window_open = c.browser;
        f.viewer.open = c.viewer;
        f.frame();
        // The server browser logs to the services and the others to the screens, so both logs are
        // joined before counting.
        std::vector<std::string> all = f.screens.calls;
        all.insert(all.end(), f.services.calls.begin(), f.services.calls.end());
        EXPECT_EQ(f.count(all, c.drawn), 1u) << c.drawn;
        for (const char* other : {"escape_menu", "server_browser_window", "replay_viewer_window", "menu_header"}) {
            if (std::string_view(other) != c.drawn) {
                EXPECT_EQ(f.count(all, other), 0u) << c.drawn << " and " << other;
            }
        }
    }
}

// The fixture has no overlay by default either, so not even the overlay call may be logged.
TEST(MenuFrame, NothingDrawnWithoutAWindowToShow) {
    MenuFixture f;
    f.at_menu = false;
    f.frame();
    EXPECT_TRUE(f.screens.calls.empty());
    EXPECT_TRUE(f.services.calls.empty());
    EXPECT_FALSE(f.menu_drawn);
    EXPECT_FALSE(f.escape_drawn);
}

// A null entry means that the cvar is not registered, which gives the defaults: speed 0.6, lead
// 0.15 and the beam on. A negative or nan speed becomes 0, while 2.5 passes unchanged. Decode and
// beam are switches that only a zero turns off: "0.0" gives a lead of 0, but the unreadable "x"
// counts as on.
TEST(MenuCvars, SpeedDecodeAndBeam) {
    struct Case {
        const char* speed;
        const char* decode;
        const char* beam;
        float want_speed, want_lead;
        bool want_beam;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 0.6f, 0.15f, true},
        {"-1", "0", "0", 0.0f, 0.0f, false},
        {"nan", "x", "1", 0.0f, 0.15f, true},
        {"2.5", "0.0", "x", 2.5f, 0.0f, true},
    };
    for (const Case& c : cases) {
        TempFolder home;
        Console console(home.path());
        // Registered only when given, because an absent cvar and an unreadable one are different
        // cases.
        if (c.speed) register_cvar(console, "cl_menuspeed", c.speed, "");
        if (c.decode) register_cvar(console, "cl_menudecode", c.decode, "");
        if (c.beam) register_cvar(console, "cl_menubeam", c.beam, "");
        const MenuCvars cvars = read_menu_cvars(console);
        EXPECT_FLOAT_EQ(cvars.speed, c.want_speed) << (c.speed ? c.speed : "absent");
        EXPECT_FLOAT_EQ(cvars.lead, c.want_lead) << (c.decode ? c.decode : "absent");
        EXPECT_EQ(cvars.beam, c.want_beam);
    }
}

// The first frame enters the play tab, and that is when the reveal takes its duration and lead
// from the cvars.
TEST(MenuFrame, CvarsReachTheHeaderRevealAndTheBeam) {
    MenuFixture f;
    register_cvar(f.console, "cl_menuspeed", "-1", "");
    register_cvar(f.console, "cl_menudecode", "0", "");
    register_cvar(f.console, "cl_menubeam", "0", "");
    f.frame();
    EXPECT_FLOAT_EQ(f.screen.header_reveal.state.duration, 0.0f);
    EXPECT_FLOAT_EQ(f.screen.header_reveal.state.lead, 0.0f);
    EXPECT_EQ(f.count(f.screens.calls, "terminal_beam"), 0u);
    // No tab changes here, so this shows that the beam cvar is read again in each frame and not
    // only on entering a tab.
    set_cvar(f.console, *find_cvar(f.console, "cl_menubeam"), "1");
    f.frame();
    EXPECT_EQ(f.count(f.screens.calls, "terminal_beam"), 1u);
}

// A previous tab of 255 matches no real tab, so the first frame treats the open one as newly
// entered. Both reveals start with the same duration and lead and differ in rate: 900 for the
// header, infinite for the body.
TEST(MenuRecords, CreationValues) {
    const Instant start = Instant{} + std::chrono::seconds(5);
    const MenuScreen screen = create_menu_screen(start, "https://b");
    EXPECT_EQ(screen.tab, MenuTab::play);
    EXPECT_EQ(screen.previous_tab, 255);
    EXPECT_TRUE(screen.leaderboard_open);
    EXPECT_FALSE(screen.leaderboard_wanted);
    EXPECT_EQ(screen.map_list, std::vector<std::string>{"square"});
    EXPECT_EQ(screen.chosen_map, "square");
    EXPECT_EQ(screen.header_reveal.state.start, start);
    EXPECT_FLOAT_EQ(screen.header_reveal.state.rate, 900.0f);
    EXPECT_TRUE(std::isinf(screen.body_reveal.state.rate));
    for (const auto* reveal : {&screen.header_reveal, &screen.body_reveal}) {
        EXPECT_FLOAT_EQ(reveal->state.duration, 0.6f);
        EXPECT_FLOAT_EQ(reveal->state.lead, 0.15f);
        EXPECT_EQ(reveal->state.counter, 0u);
    }
    const EscapeMenu escape = create_escape_menu(start);
    EXPECT_EQ(escape.tab, EscapeTab::game);
    EXPECT_EQ(escape.previous_tab, 255);
    EXPECT_FALSE(escape.window_rectangle.has_value());
    EXPECT_FLOAT_EQ(escape.header_reveal.state.rate, 900.0f);
    EXPECT_TRUE(std::isinf(escape.body_reveal.state.rate));
}

// The recorded toggle numbers its listings, which tells a fresh list from a kept one. Entering the
// tab toggles the viewer open. Leaving it closes the viewer without a toggle, as the total of 2
// after two entries shows, and staying on the tab does nothing more.
TEST(MenuFrame, ReplaysTabTogglesTheViewerWithAFreshListEachEntry) {
    MenuFixture f;
    f.frame();
    EXPECT_FALSE(f.viewer.open);
    f.screen.tab = MenuTab::replays;
    f.frame();
    EXPECT_TRUE(f.viewer.open);
    ASSERT_EQ(f.viewer.demos.size(), 1u);
    EXPECT_EQ(f.viewer.demos[0].name, "listing 1");
    f.screen.tab = MenuTab::play;
    f.frame();
    EXPECT_FALSE(f.viewer.open);
    f.screen.tab = MenuTab::replays;
    f.frame();
    EXPECT_TRUE(f.viewer.open);
    ASSERT_EQ(f.viewer.demos.size(), 1u);
    EXPECT_EQ(f.viewer.demos[0].name, "listing 2");
    EXPECT_EQ(f.screens.toggles, 2);
    f.frame();
    EXPECT_EQ(f.screens.toggles, 2);
    EXPECT_TRUE(f.viewer.open);
}

// Work done on entering a tab must happen once, while the tab's body is called in each frame:
// three frames on settings give one listing and three bodies.
TEST(MenuFrame, TabOpeningWork) {
    MenuFixture f;
    f.screen.tab = MenuTab::settings;
    f.frame();
    f.frame();
    f.frame();
    EXPECT_EQ(f.count(f.screens.calls, "list_saved_configs"), 1u);
    EXPECT_EQ(f.screen.settings_view.saved_configs, std::vector<std::string>{"duel"});
    EXPECT_EQ(f.count(f.screens.calls, "settings_tab"), 3u);

    f.screen.tab = MenuTab::servers;
    f.frame();
    f.frame();
    // Two frames, one refresh. The address has no trailing slash, so it is the one held by the
    // menu screen and not the text of the cl_backend cvar, which ends in one.
    EXPECT_EQ(f.services.refreshed_from, std::vector<std::string>{"https://backend.test"});
    EXPECT_TRUE(f.browser.window_open);
    f.screen.tab = MenuTab::library;
    f.frame();
    // The open flag of the browser follows the tab, so leaving for the library has to clear it.
    EXPECT_FALSE(f.browser.window_open);
    EXPECT_EQ(f.count(f.services.calls, "reset_library_state"), 1u);
    EXPECT_EQ(f.count(f.services.calls, "library_tab_panel"), 1u);
}

// The stamp is the time of the frame that first sees the new tab. If it moved in the second frame
// as well, the reveal would start over again and again and never finish.
TEST(MenuFrame, TabChangeRestampsTheHeaderReveal) {
    MenuFixture f;
    f.frame();
    const Instant first = f.screen.header_reveal.state.start;
    EXPECT_EQ(first, f.driver.now);
    f.frame();
    EXPECT_EQ(f.screen.header_reveal.state.start, first);
    f.screen.tab = MenuTab::console;
    f.frame();
    EXPECT_EQ(f.screen.header_reveal.state.start, f.driver.now);
}

// The count stays at 1 after the second frame, so the closed panel was not called.
TEST(MenuFrame, LeaderboardPanelOnlyWhileOpen) {
    MenuFixture f;
    f.frame();
    EXPECT_EQ(f.count(f.services.calls, "leaderboard_window"), 1u);
    f.screen.leaderboard_open = false;
    f.frame();
    EXPECT_EQ(f.count(f.services.calls, "leaderboard_window"), 1u);
}

// Two frames in a row refresh once; closing and opening again refreshes a second time, although
// the tab stays on servers throughout. Here the address carries the trailing slash of the
// cl_backend cvar.
TEST(MenuFrame, EscapeMenuRefreshesServersAtEachOpening) {
    MenuFixture f;
    f.at_menu = false;
    f.escape.tab = EscapeTab::servers;
    f.escape_open = true;
    f.frame();
    f.frame();
    EXPECT_TRUE(f.escape_drawn);
    EXPECT_EQ(f.services.refreshed_from, std::vector<std::string>{"https://backend.test/"});
    f.escape_open = false;
    // This closed frame is needed: the fixture forgets the previous tab only in a frame that runs
    // while the menu is closed.
    f.frame();
    EXPECT_FALSE(f.escape_drawn);
    f.escape_open = true;
    f.frame();
    EXPECT_EQ(f.services.refreshed_from.size(), 2u);
}

// Swapping in a console without cvars takes cl_backend away. The menu is still drawn, but there is
// no address to refresh from.
TEST(MenuFrame, EscapeMenuWithoutBackendSkipsTheRefresh) {
    MenuFixture f;
    TempFolder home;
    Console bare(home.path());
    std::swap(f.console, bare);
    f.at_menu = false;
    f.escape.tab = EscapeTab::servers;
    f.escape_open = true;
    f.frame();
    EXPECT_TRUE(f.escape_drawn);
    EXPECT_TRUE(f.services.refreshed_from.empty());
}

// The first frame has no choice yet, so the menu stays open and no join is asked for. In the
// second the recorded screen reports a server, and the frame both closes the menu and passes the
// address on.
TEST(MenuFrame, ServerChosenInTheEscapeMenuClosesItAndJoins) {
    MenuFixture f;
    f.at_menu = false;
    f.escape.tab = EscapeTab::servers;
    f.escape_open = true;
    f.frame();
    ASSERT_TRUE(f.escape.window_rectangle.has_value());
    const auto rect = *f.escape.window_rectangle;
    // The rectangle holds left, top, right and bottom. At 900 wide and centred on 640 it runs from
    // 190 to 1090.
    EXPECT_FLOAT_EQ(rect[2] - rect[0], 900.0f);
    EXPECT_FLOAT_EQ(rect[3] - rect[1], 600.0f);
    EXPECT_FLOAT_EQ((rect[0] + rect[2]) / 2.0f, 640.0f);
    EXPECT_TRUE(f.escape_open);
    EXPECT_FALSE(f.join_request);
    f.screens.escape_choose = chosen_server;
    f.frame();
    EXPECT_FALSE(f.escape_open);
    EXPECT_EQ(f.join_request, chosen_server);
    f.frame();
    EXPECT_FALSE(f.escape_drawn);
}

// The click is aimed at the window's real close button, so the press and the release need a frame
// each and the menu closes only in the second. That frame still reports the menu as drawn; the
// next one does not.
TEST(MenuFrame, EscapeMenuCloseButtonClosesIt) {
    MenuFixture f;
    f.at_menu = false;
    f.escape_open = true;
    f.frame();
    const ImGuiWindow* window = ImGui::FindWindowByName("menu");
    ASSERT_NE(window, nullptr);
    // The toolkit puts the close button at the right end of the title bar.
    const ImRect title = window->TitleBarRect();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize();
    // The centre of the button, which is one font size wide and set in from the title bar's right
    // and top edges by the frame padding.
    f.driver.click_at(ImVec2(title.Max.x - style.FramePadding.x - size * 0.5f,
                             title.Min.y + style.FramePadding.y + size * 0.5f));
    f.frame();
    EXPECT_TRUE(f.escape_open);
    f.frame();
    EXPECT_FALSE(f.escape_open);
    EXPECT_TRUE(f.escape_drawn);
    f.frame();
    EXPECT_FALSE(f.escape_drawn);
}

// The standalone browser window hands its choice on in the same frame, without the escape menu
// being involved.
TEST(MenuFrame, ServerBrowserWindowChoiceBecomesTheJoinRequest) {
    MenuFixture f;
    f.at_menu = false;
    f.browser.window_open = true;
    f.services.choose = chosen_server;
    f.frame();
    EXPECT_EQ(f.join_request, chosen_server);
}

// Lines queued by the play screen run before the typed one, so "map" comes ahead of "connect" in
// the queue. The `set` line is carried out by the console and never becomes a game command. Only
// the typed line is echoed and kept in the history, and the prompt is emptied afterwards.
TEST(MenuFrame, OutgoingCommandsRunThenThePromptLine) {
    MenuFixture f;
    f.frame();
    f.frame();
    // The field is focused by a click, which takes the next two frames for press and release; text
    // typed before that would not reach it.
    f.driver.click(ui::prompt_field_widget_id(static_cast<ImGuiID>(f.screen.prompt_field_id)));
    f.frame();
    f.frame();
    f.driver.type("connect 1.2.3.4");
    f.frame();
    EXPECT_EQ(f.screen.prompt_line, "connect 1.2.3.4");
    f.screens.play_outgoing = {"set cg_fov 100", "map square"};
    f.driver.press(ui::Key::Enter);
    f.frame();
    EXPECT_EQ(f.console[*find_cvar(f.console, "cg_fov")].value, "100");
    const std::vector<GameCommand> want{{"map", {"square"}}, {"connect", {"1.2.3.4"}}};
    EXPECT_EQ(f.game_commands, want);
    EXPECT_EQ(f.console.history, std::vector<std::string>{"connect 1.2.3.4"});
    EXPECT_EQ(f.console.output_lines.back(), "] connect 1.2.3.4");
    EXPECT_TRUE(f.screen.prompt_line.empty());
}

// A line of spaces is neither echoed nor added to the history.
TEST(MenuFrame, BlankPromptLineIsDropped) {
    MenuFixture f;
    f.frame();
    f.frame();
    f.driver.click(ui::prompt_field_widget_id(static_cast<ImGuiID>(f.screen.prompt_field_id)));
    f.frame();
    f.frame();
    f.driver.type("   ");
    f.frame();
    f.driver.press(ui::Key::Enter);
    f.frame();
    EXPECT_TRUE(f.console.history.empty());
    EXPECT_TRUE(f.console.output_lines.empty());
}

// At most the last four lines are picked, oldest first: nine lines give 6 to 9, and two lines give
// both. The result holds views into the strings passed in, so it is compared in the same
// expression that builds them.
TEST(MenuFrame, RecentConsoleLinesInThePrompt) {
    const auto lines_of = [](int n) {
        std::deque<std::string> lines;
        for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
        return lines;
    };
    EXPECT_EQ(recent_console_lines(lines_of(2)), (std::vector<std::string_view>{"line 1", "line 2"}));
    EXPECT_EQ(recent_console_lines(lines_of(9)),
              (std::vector<std::string_view>{"line 6", "line 7", "line 8", "line 9"}));
    EXPECT_TRUE(recent_console_lines(lines_of(0)).empty());

    MenuFixture f;
    for (const std::string& line : lines_of(9)) console_print_str(f.console, line);
    f.frame();
    const auto& widgets = ui::frame_widgets(f.driver.context).widgets;
    std::vector<std::string> labels;
    // The lines are recognised by their common prefix, which leaves out the labels of the other
    // widgets.
    for (const auto& widget : widgets) {
        if (widget.label.starts_with("line ")) labels.push_back(widget.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"line 6", "line 7", "line 8", "line 9"}));

    // The console tab shows the output itself; the prompt shows none.
    f.screen.tab = MenuTab::console;
    f.frame();
    labels.clear();
    for (const auto& widget : ui::frame_widgets(f.driver.context).widgets) {
        if (widget.label.starts_with("line ")) labels.push_back(widget.label);
    }
    // Nine is the output alone. If the prompt repeated its four lines here as well, there would be
    // 13.
    EXPECT_EQ(labels.size(), 9u);
    EXPECT_EQ(labels.front(), "line 1");
}

// Without an answer the config goes on waiting. Cancel drops it without printing or queuing
// anything.
TEST(MenuFrame, LoadDialogCancelAndApply) {
    MenuFixture f;
    f.at_menu = false;
    f.pending = waiting_config();
    f.frame();
    EXPECT_TRUE(f.pending.has_value());
    f.screens.dialog = {ConfigDialogResult::Kind::cancel, {}};
    f.frame();
    EXPECT_FALSE(f.pending.has_value());
    EXPECT_TRUE(f.console.output_lines.empty());
    EXPECT_TRUE(f.game_commands.empty());
    f.frame();
    // Two calls from three frames: after the cancel the dialog is not called again.
    EXPECT_EQ(f.count(f.screens.calls, "config_load_dialog"), 2u);

    f.pending = waiting_config();
    // The text to run comes from the dialog's answer. It is run line by line: the cvar line takes
    // effect at once, the map line is queued as a game command, and the closing message is printed
    // last.
    f.screens.dialog = {ConfigDialogResult::Kind::apply, "cg_fov 110\nmap square\n"};
    f.frame();
    EXPECT_FALSE(f.pending.has_value());
    EXPECT_EQ(f.console[*find_cvar(f.console, "cg_fov")].value, "110");
    EXPECT_EQ(f.game_commands, (std::vector<GameCommand>{{"map", {"square"}}}));
    ASSERT_FALSE(f.console.output_lines.empty());
    EXPECT_EQ(f.console.output_lines.back(), "config loaded");
}

// At 760 by 520 on a 1280 by 720 screen, the centred window has its corner at 260, 100. It is
// fixed there, unlike the console window.
TEST(MenuFrame, LoadWindowIsFixedAtTheCentre) {
    MenuFixture f;
    f.at_menu = false;
    f.pending = waiting_config();
    f.frame();
    const ImGuiWindow* window = ImGui::FindWindowByName("load config");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Size.x, 760.0f);
    EXPECT_FLOAT_EQ(window->Size.y, 520.0f);
    EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x / 2.0f, 640.0f);
    EXPECT_FLOAT_EQ(window->Pos.y + window->Size.y / 2.0f, 360.0f);
    EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoMove);
}

// Uses the program's own screens and services, so the checks are on the text that is shown and not
// on logged calls.
TEST(MenuFrame, TheLeaderboardPanelWithoutAndWithAReply) {
    MenuFixture f;
    auto placeholders = client_browser_library_leaderboard();
    auto screens = client_menu_screens();
    std::string input;
    std::vector<GameCommand> commands;
    bool escape_open = false;
    // One MenuFrame serves all the frames of this test. It refers to the fixture's records, so
    // changes made to them between frames are seen by the next frame.
    MenuFrame menu{false,        f.console,  input,      std::nullopt, &f.screen, false,       f.browser, f.viewer,
                   {},           nullptr,    std::nullopt, commands,   escape_open, false,     f.escape,
                   f.escape_lines, nullptr,  f.pending,  nullptr,      {},        f.player_target, nullptr};
    MenuParts parts{*placeholders, *screens};
    f.driver.frame([&](ui::UiContext& context, Instant now) { run_menu_frame(context, menu, parts, now); });
    EXPECT_TRUE(f.driver.shows(leaderboard_absent_text));
    EXPECT_TRUE(f.driver.shows("play offline"));
    EXPECT_TRUE(f.driver.shows("varlo"));
    // A reply with a single row replaces the placeholder text, and its 1500.0 is shown without
    // decimals.
    f.screen.last_leaderboard = Leaderboard{{LeaderboardRow{1, "someone", 1500.0, std::nullopt}}, std::nullopt};
    f.driver.frame([&](ui::UiContext& context, Instant now) { run_menu_frame(context, menu, parts, now); });
    EXPECT_FALSE(f.driver.shows(leaderboard_absent_text));
    EXPECT_TRUE(f.driver.shows("someone"));
    EXPECT_TRUE(f.driver.shows("1500"));
    // Closed with its "x" and opened again with the header's toggle: the
    // same rows at once, and no new data asked for.
    const auto frame = [&] {
        f.driver.frame([&](ui::UiContext& context, Instant now) { run_menu_frame(context, menu, parts, now); });
    };
    // Cleared first, so that the check at the end proves that neither closing nor reopening set
    // it.
    f.screen.leaderboard_wanted = false;
    f.driver.click("x");
    // Press, release, and then one frame drawn without the panel; the shown texts are those of the
    // last frame.
    frame();
    frame();
    frame();
    EXPECT_FALSE(f.screen.leaderboard_open);
    EXPECT_FALSE(f.driver.shows("someone"));
    // The header's toggle flips the flag and asks for nothing (its own
    // clicks are the header suite's); the panel comes back with its rows.
    f.screen.leaderboard_open = true;
    frame();
    EXPECT_TRUE(f.screen.leaderboard_open);
    EXPECT_TRUE(f.driver.shows("someone"));
    EXPECT_FALSE(f.screen.leaderboard_wanted);
}

}  // namespace
}  // namespace varlo::testing
