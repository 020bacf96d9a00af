/*
 * Draws the tab row and the body of the open tab, and turns clicks into changes of the screen's
 * state. Nothing is carried out here: command texts are queued in outgoing and a chosen server is
 * left in join for the caller to act on after drawing.
 */
#include "varlo/menu/escape_menu.hpp"

#include <imgui.h>

#include <array>
#include <string_view>

#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/settings/screen/settings_screen.hpp"

namespace varlo {

namespace {

struct TabLabel {
    EscapeTab tab;
    std::string_view text;
};

// The labels are drawn in the order of this table.
constexpr std::array<TabLabel, 4> tab_labels{{
    {EscapeTab::game, "game"},
    {EscapeTab::servers, "servers"},
    {EscapeTab::settings, "settings"},
    {EscapeTab::library, "library"},
}};

}  // namespace

void escape_menu_tabs(ui::UiContext& context, EscapeTab& tab) {
    bool first = true;
    for (const TabLabel& label : tab_labels) {
        // SameLine goes before each label but the first, which starts the row.
        if (!first) ImGui::SameLine();
        first = false;
        if (ui::selectable(context, label.text, tab == label.tab) && tab != label.tab) tab = label.tab;
    }
}

void escape_game_tab(ui::UiContext& context, EscapeScreen& screen) {
    ui::RevealState& reveal = screen.body_reveal.state;
    // The three labels are padded to 12 characters so that their descriptions line up.
    if (ui::terminal_action_row(context, reveal, "> resume    ", "back to the game")) screen.escape_open = false;
    if (ui::terminal_action_row(context, reveal, "> disconnect", "leave the server")) {
        // Disconnecting closes the menu and queues the command, while quitting leaves the menu as
        // it is.
        screen.escape_open = false;
        screen.outgoing.emplace_back("disconnect");
    }
    if (ui::terminal_action_row(context, reveal, "> quit      ", "close varlo")) screen.outgoing.emplace_back("quit");
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    for (const std::string& line : screen.escape_lines) ui::label(context, line, ui::secondary_text_colour);
    // Measured after the info lines, so it covers just what they left over.
    const ImVec2 rest = ImGui::GetContentRegionAvail();
    if (rest.x > 0.0f && rest.y > 0.0f) ImGui::Dummy(rest);
}

void escape_menu(ui::UiContext& context, EscapeScreen& screen) {
    ui::arrow_focus_step(context);
    // The tabs come before the switch, so a clicked tab shows its body in the same frame.
    escape_menu_tabs(context, screen.tab);
    ImGui::Separator();
    switch (screen.tab) {
    case EscapeTab::game:
        escape_game_tab(context, screen);
        break;
    case EscapeTab::servers:
        // join is written only when a server was chosen; otherwise it keeps its value.
        if (auto chosen = screen.services.server_browser_body(context, screen.browser)) screen.join = chosen;
        break;
    case EscapeTab::settings:
        settings_tab(context, screen.outgoing, screen.settings_view, screen.console, screen.binds_data);
        break;
    case EscapeTab::library:
        screen.services.library_tab_panel(context, screen.outgoing, screen.library_state, screen.console,
                                          screen.game_files);
        break;
    }
}

}  // namespace varlo
