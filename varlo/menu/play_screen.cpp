/*
 * Draws the play tab anew each frame and turns a clicked row into queued command strings or a tab
 * change. The chosen map is the caller's string: the combo's list writes it, and the rows drawn
 * after it read it, so a pick counts from that same frame on. The texts share one reveal state,
 * which makes the order of the drawing calls part of the behaviour.
 */
#include "varlo/menu/play_screen.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {

namespace {

void heading(ui::UiContext& context, ui::RevealState& reveal, std::string_view text) {
    ui::label(context, ui::scramble_text(reveal, text));
}

// The mode goes in ahead of the map command, so a queue run in order has it set before the map
// starts.
void queue_game(std::vector<std::string>& outgoing, std::string_view mode, std::string_view map) {
    outgoing.push_back(fmt::format("g_mode {}", mode));
    outgoing.push_back(map_command(map));
}

}  // namespace

bool offers_map(std::string_view name) { return name.find_first_of("\"\n\r") == std::string_view::npos; }

// Nothing is escaped here, so the name must already satisfy offers_map. For example, a;b becomes
// map "a;b".
std::string map_command(std::string_view name) { return fmt::format("map \"{}\"", name); }

void map_combo_list(ui::UiContext& context, const std::vector<std::string>& maps, std::string& chosen_map) {
    for (const std::string& name : maps) {
        if (!offers_map(name)) continue;
        // The selectable stands first in the condition because calling it is also what draws the
        // entry; with the comparison first, the chosen map would vanish from the list.
        if (ui::selectable(context, name, name == chosen_map) && name != chosen_map) chosen_map = name;
    }
}

void map_combo(ui::UiContext& context, ui::RevealState& reveal, const std::vector<std::string>& maps,
               std::string& chosen_map) {
    ImGui::AlignTextToFramePadding();  // on the box's text line
    ui::label(context, ui::scramble_text(reveal, "  map       "));
    ImGui::SameLine();
    // The face is the chosen map, also when the list lost it.
    const std::string face = ui::scramble_text(reveal, chosen_map);
    // Measured in the current font, so the box grows with the text size; it applies to the next
    // item only.
    ImGui::SetNextItemWidth(ImGui::CalcTextSize("mmmmmmmmmmmmmmmmmmmm").x);
    // BeginCombo is true only while the list is open, and EndCombo may be called only then. The
    // "##" hides the label but keeps it as the ID.
    const bool open = ImGui::BeginCombo("##map", face.c_str());
    if (open) {
        map_combo_list(context, maps, chosen_map);
        ImGui::EndCombo();
    }
    // Once the list is closed again the toolkit's last item is the box.
    ui::record_item(context, "map", ui::WidgetKind::combo, ImGui::IsItemClicked());
}

void play_screen(ui::UiContext& context, MenuTab& tab, const std::vector<std::string>& maps,
                 std::string& chosen_map, ui::ScreenReveal& body_reveal, std::vector<std::string>& outgoing) {
    ui::RevealState& reveal = body_reveal.state;
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    heading(context, reveal, "play offline");
    map_combo(context, reveal, maps, chosen_map);
    if (ui::terminal_action_row(context, reveal, "> play    ", "lg duel on this map, on your own")) {
        queue_game(outgoing, "lgduel", chosen_map);
    }
    if (ui::terminal_action_row(context, reveal, "> practice", "checkpoints (f / r), run timer, addbot, timescale")) {
        queue_game(outgoing, "practice", chosen_map);
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    heading(context, reveal, "play online");
    if (ui::terminal_action_row(context, reveal, "> servers ", "find a server to join")) tab = MenuTab::servers;
}

}  // namespace varlo
