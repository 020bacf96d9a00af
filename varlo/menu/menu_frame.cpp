/*
 * Draws one frame of the menus and collects what the player asked for. menu_frame picks at most
 * one main view, then adds the config dialog and the overlays on top. The views write command
 * texts into a local list and a chosen server into a local slot while they draw; the texts run
 * through the console only after drawing. What the game itself must do is gathered in
 * frame.game_commands and frame.join_request for the caller.
 */
#include "varlo/menu/menu_frame.hpp"

#include <imgui.h>

#include "common/cvar.hpp"
#include "common/output.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/windows.hpp"
#include "varlo/console_ui/console_window.hpp"
#include "varlo/menu/menu_prompt_panel.hpp"

namespace varlo {

namespace {

// Runs the texts in the order they were queued. The commands that execute_text hands back are
// appended, so those already waiting in game_commands stay first.
void run_outgoing(MenuFrame& frame, const std::vector<std::string>& outgoing, Instant now) {
    for (const std::string& text : outgoing) {
        auto commands = execute_text(frame.console, text, now);
        frame.game_commands.insert(frame.game_commands.end(), commands.begin(), commands.end());
    }
}

// Only the header reveal takes its duration and lead from the cvars; the body reveal is left
// alone.
void apply_header_cvars(ui::ScreenReveal& header, const MenuCvars& cvars) {
    header.state.duration = cvars.speed;
    header.state.lead = cvars.lead;
}

ImVec2 screen_size() { return ImGui::GetIO().DisplaySize; }

void draw_console_window(ui::UiContext& context, MenuFrame& frame) {
    const ImVec2 screen = screen_size();
    ui::WindowSpec spec;
    spec.title = "console";
    spec.movable = true;
    // With the pivot at the top left corner, a 1600 by 900 screen gives a window from x 800 at the
    // top edge, 800 wide and 450 high: the upper right quarter.
    spec.position = ImVec2(screen.x * 0.5f, 0.0f);
    spec.pivot = ImVec2(0.0f, 0.0f);
    spec.default_size = ImVec2(screen.x * 0.5f, screen.y * 0.5f);
    spec.min_size = ImVec2(300.0f, 120.0f);
    spec.resizable = true;
    spec.frame = ui::terminal_frame;
    ui::draw_window(spec, [&] { console_window(context, frame.loading_seconds, frame.console_input, frame.console); });
}

// The numbered steps depend on their order: the cvars and the reveal's restart come before the
// reveals are updated, the reveals before the panels are drawn, and the console commands after
// everything that shows console text.
void game_menu(ui::RootArea& root, MenuFrame& frame, MenuScreen& screen, MenuParts& parts, Instant now) {
    ui::UiContext& context = root.context();
    // 1
    frame.menu_drawn = true;
    std::vector<std::string> outgoing;
    std::optional<SocketAddress> join;
    // 2
    const MenuCvars cvars = read_menu_cvars(frame.console);
    apply_header_cvars(screen.header_reveal, cvars);
    // 3
    const auto tab = static_cast<std::uint8_t>(screen.tab);
    // The opening work of a tab runs once, on the first frame that finds it changed. A tab
    // switched while drawing is therefore noticed on the next frame.
    if (tab != screen.previous_tab) {
        screen.header_reveal.state.start = now;
        switch (screen.tab) {
        case MenuTab::servers:
            parts.browser_library_leaderboard.refresh_server_list(frame.server_browser, screen.backend_base);
            break;
        case MenuTab::replays:
            // Closed first, so that the toggle starts from the same state whatever the flag held
            // before.
            frame.replay_viewer.open = false;
            parts.screens.toggle_replay_viewer(frame.replay_viewer);
            break;
        case MenuTab::settings:
            parts.screens.list_saved_configs(screen.settings_view);
            break;
        case MenuTab::library:
            parts.browser_library_leaderboard.reset_library_state(screen.library_state);
            break;
        case MenuTab::play:
        case MenuTab::console:
            break;
        }
        screen.previous_tab = tab;
    }
    // 4
    frame.server_browser.window_open = screen.tab == MenuTab::servers;
    // Both flags are rewritten on each frame of this menu, so leaving a tab also clears its flag.
    frame.replay_viewer.open = screen.tab == MenuTab::replays;
    // 5
    ui::update_reveal(screen.header_reveal.state, now);
    ui::update_reveal(screen.body_reveal.state, now);
    // 6
    ui::arrow_focus_step(context);
    // 7
    std::vector<std::string_view> recent;
    // The console tab shows the output lines itself, so the prompt panel gets none there. The
    // lines are held as views, which is one reason why commands that may print run only after the
    // panels are drawn.
    if (screen.tab != MenuTab::console) recent = recent_console_lines(frame.console.output_lines);
    // 8
    std::optional<std::string> submitted;
    {
        // The scope lasts to the end of this block, so the beam in step 9 is drawn outside it.
        ui::RevealScope header_scope(screen.header_reveal, now);
        root.panel({"menu prompt panel", ui::PanelSide::bottom, 20.0f, 20.0f, false}, [&] {
            menu_prompt_panel(context, recent, submitted, screen.prompt_line, screen.prompt_field_id);
        });
        root.panel({"menu header panel", ui::PanelSide::top, 20.0f, 20.0f, false},
                   [&] { parts.screens.menu_header(context, screen); });
        if (screen.leaderboard_open) {
            root.panel({"leaderboard panel", ui::PanelSide::right, 200.0f, 230.0f, true},
                       [&] { parts.browser_library_leaderboard.leaderboard_window(context, screen); });
        }
        // The body's texts go through the body reveal as the screens draw
        // them and then through the header's scope like every other text.
        root.central([&] {
            // This reads the tab again instead of the copy from step 3, so a change made by a
            // panel drawn before it would already pick the new body.
            switch (screen.tab) {
            case MenuTab::play:
                parts.screens.play_screen(context, screen.tab, screen.map_list, screen.chosen_map, screen.body_reveal,
                                          outgoing);
                break;
            case MenuTab::servers:
                // On the other tabs join stays empty, and step 10 then clears any request left
                // from an earlier frame.
                join = parts.browser_library_leaderboard.server_browser_window(context, frame.server_browser);
                break;
            case MenuTab::replays: {
                // No demo is passed here, unlike in menu_frame, where the viewer opens over one
                // that may be playing.
                auto texts = parts.screens.replay_viewer_window(context, frame.replay_viewer, nullptr);
                outgoing.insert(outgoing.end(), texts.begin(), texts.end());
                break;
            }
            case MenuTab::settings:
                parts.screens.settings_tab(context, outgoing, screen.settings_view, frame.console, frame.binds_data);
                break;
            case MenuTab::library:
                parts.browser_library_leaderboard.library_tab_panel(context, outgoing, screen.library_state,
                                                                    frame.console, frame.game_files);
                break;
            case MenuTab::console:
                console_tab(context, frame.console.output_lines);
                break;
            }
        });
    }
    // 9
    if (cvars.beam) parts.screens.terminal_beam(context, screen, now);
    // 10
    frame.join_request = join;
    // 11
    run_outgoing(frame, outgoing, now);
    // 12
    if (submitted) {
        // The typed line runs after the queued texts, so its commands come last in game_commands.
        auto commands = submit_console_line(frame.console, *submitted, now);
        frame.game_commands.insert(frame.game_commands.end(), commands.begin(), commands.end());
    }
}

// Follows the same pattern as game_menu, but inside a single movable window that can also close
// itself.
void escape_menu_window(ui::UiContext& context, MenuFrame& frame, MenuParts& parts, Instant now) {
    EscapeMenu& menu = frame.escape_menu_state;
    // 1
    frame.escape_drawn = true;
    std::vector<std::string> outgoing;
    std::optional<SocketAddress> join;
    // 2
    apply_header_cvars(menu.header_reveal, read_menu_cvars(frame.console));
    // 3
    const auto tab = static_cast<std::uint8_t>(menu.tab);
    // no_previous_tab marks a menu that has not been drawn yet, so the opening work runs even for
    // the tab it starts on.
    if (menu.previous_tab == no_previous_tab || menu.previous_tab != tab) {
        menu.header_reveal.state.start = now;
        switch (menu.tab) {
        case EscapeTab::servers:
            // Without a cl_backend cvar there is no address to ask, and the list is left as it
            // was.
            if (const auto backend = find_cvar(frame.console, "cl_backend")) {
                parts.browser_library_leaderboard.refresh_server_list(frame.server_browser,
                                                                      frame.console[*backend].value);
            }
            break;
        case EscapeTab::settings:
            parts.screens.list_saved_configs(menu.settings_view);
            break;
        case EscapeTab::library:
            parts.browser_library_leaderboard.reset_library_state(menu.library_state);
            break;
        case EscapeTab::game:
            break;
        }
        menu.previous_tab = tab;
    }
    // 4
    ui::update_reveal(menu.body_reveal.state, now);
    // 5
    const ImVec2 screen = screen_size();
    ui::WindowSpec spec;
    spec.title = "menu";
    spec.close_button = true;
    spec.movable = true;
    // Position and pivot are both the centre, so on a 1600 by 900 screen the default window spans
    // 350 to 1250 across and 150 to 750 down.
    spec.position = ImVec2(screen.x * 0.5f, screen.y * 0.5f);
    spec.pivot = ImVec2(0.5f, 0.5f);
    spec.default_size = ImVec2(900.0f, 600.0f);
    spec.min_size = ImVec2(300.0f, 200.0f);
    spec.resizable = true;
    spec.frame = ui::terminal_frame;
    const ui::WindowResult window = ui::draw_window(spec, [&] {
        ui::RevealScope scope(menu.header_reveal, now);
        // The values are matched to the fields of EscapeScreen by position, so both orders must
        // change together. escape_open, outgoing and join are written through it and read again
        // below once the window is done.
        EscapeScreen body{menu.tab,       menu.settings_view, menu.library_state,  menu.body_reveal,
                          frame.escape_open, outgoing,        frame.escape_lines, join,
                          frame.server_browser, frame.console, frame.binds_data,  frame.game_files,
                          parts.browser_library_leaderboard};
        parts.screens.escape_menu(context, body);
    });
    // 6
    if (window.drawn) {
        // Stored as left, top, right, bottom. A frame that doesn't draw the window clears it, so
        // no stale rectangle remains.
        menu.window_rectangle =
            std::array<float, 4>{window.outer.Min.x, window.outer.Min.y, window.outer.Max.x, window.outer.Max.y};
    } else {
        menu.window_rectangle.reset();
    }
    // 7
    frame.escape_open = frame.escape_open && !join && !window.close_pressed;
    // 8
    frame.join_request = join;
    // 9
    run_outgoing(frame, outgoing, now);
}

// pending_config must hold a value, since the dialog is given what it points to; menu_frame checks
// this before the call. The answer is acted on after the window is finished, so the config isn't
// dropped while the dialog still draws it.
void load_config_window(ui::UiContext& context, MenuFrame& frame, MenuParts& parts, Instant now) {
    const ImVec2 screen = screen_size();
    ui::WindowSpec spec;
    spec.title = "load config";
    spec.movable = false;
    spec.position = ImVec2(screen.x * 0.5f, screen.y * 0.5f);
    spec.pivot = ImVec2(0.5f, 0.5f);
    spec.default_size = ImVec2(760.0f, 520.0f);
    spec.resizable = true;
    ConfigDialogResult result;
    ui::draw_window(spec, [&] { result = parts.screens.config_load_dialog(context, *frame.pending_config); });
    switch (result.kind) {
    case ConfigDialogResult::Kind::nothing:
        return;
    case ConfigDialogResult::Kind::cancel:
        frame.pending_config.reset();
        return;
    case ConfigDialogResult::Kind::apply: {
        // The text runs as console input, and game commands in it join those gathered earlier in
        // the frame.
        auto commands = execute_text(frame.console, result.text, now);
        frame.game_commands.insert(frame.game_commands.end(), commands.begin(), commands.end());
        console_print_str(frame.console, "config loaded");
        // Dropping the pending config is what closes the dialog, because menu_frame draws it only
        // while one is set.
        frame.pending_config.reset();
        return;
    }
    }
}

}  // namespace

// The order of the branches is the priority: the console window hides the menus, the main menu
// goes before the escape menu, and the separate browser and viewer windows show only when none of
// these does.
void menu_frame(ui::RootArea& root, MenuFrame& frame, MenuParts& parts, Instant now) {
    ui::UiContext& context = root.context();
    if (frame.show_console_window) {
        draw_console_window(context, frame);
    } else if (frame.menu_screen != nullptr) {
        game_menu(root, frame, *frame.menu_screen, parts, now);
    } else if (frame.escape_open) {
        escape_menu_window(context, frame, parts, now);
    } else if (frame.server_browser.window_open) {
        // Assigned directly, so a frame without a choice clears the earlier request.
        frame.join_request = parts.browser_library_leaderboard.server_browser_window(context, frame.server_browser);
    } else if (frame.replay_viewer.open) {
        run_outgoing(frame, parts.screens.replay_viewer_window(context, frame.replay_viewer, frame.playing_demo), now);
    }
    // While the console window is shown the dialog waits, and its pending config is kept. It is
    // drawn after the main view, and the overlays follow last.
    if (!frame.show_console_window && frame.pending_config) load_config_window(context, frame, parts, now);
    if (frame.overlay != nullptr) parts.screens.draw_overlays(context, frame, now);
}

// For callers that have only a context: the root area lives just for this one frame.
void run_menu_frame(ui::UiContext& context, MenuFrame& frame, MenuParts& parts, Instant now) {
    ui::RootArea root(context);
    menu_frame(root, frame, parts, now);
}

}  // namespace varlo
