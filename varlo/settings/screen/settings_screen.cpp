/*
 * Rebuilds the screen from the console on every call: the registered cvars are grouped into parts,
 * and the side list and the page are both drawn from that grouping. The editors work on copies of
 * the cvar values and hand back changed text, which setting_row turns into a command in the shared
 * `queued` list. SettingsView carries the search text, the last query and a pending jump from
 * frame to frame. The side list is drawn before the page, so a jump chosen there is met by its
 * heading in the same frame.
 */
#include "varlo/settings/screen/settings_screen.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "common/text.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/settings/screen/binds_section.hpp"
#include "varlo/settings/screen/configs_section.hpp"
#include "varlo/settings/screen/setting_values.hpp"
#include "varlo/settings/screen/settings_widgets.hpp"
#include "varlo/settings/setting_lookup.hpp"

namespace varlo {

namespace {

constexpr float side_panel_width = 200.0f;  // the toolkit's default side panel
constexpr float side_panel_min_width = 96.0f;
constexpr float search_field_width = 260.0f;
constexpr float text_editor_width = 160.0f;
constexpr float number_editor_width = 120.0f;
constexpr float heading_size = 17.0f;

std::string_view part_title_of(const Cvar& cvar) {
    const std::optional<SettingInfo> info = setting_of_cvar(cvar.name);
    return info ? info->part : other_part_title;
}

void settings_section_list(ui::UiContext& context, const std::vector<SettingsPart>& parts, SettingsView& view) {
    const auto jump_button = [&](std::string_view id) {
        // The stored id must equal the id the section passes to settings_section_header, otherwise
        // no heading takes the jump and it stays pending. For the parts of the table both sides
        // use the title.
        if (ui::button(context, fmt::format("> {}", id))) view.section_jump = std::string(id);
    };
    jump_button("configs");
    jump_button("binds");
    for (const SettingsPart& part : parts) jump_button(part.title);
}

void settings_search_box(ui::UiContext& context, std::string& search) {
    ImGui::AlignTextToFramePadding();
    ui::label(context, "search");
    ImGui::SameLine();
    ui::hint_field(context, "##settings search", search, "e.g. shadow, crosshair, fov", search_field_width);
    if (!search.empty()) {
        ImGui::SameLine();
        // Clearing happens before settings_page works out the query, so the marks disappear in the
        // same frame.
        if (ui::button(context, "x")) search.clear();
    }
}

// The editor of one row; the new value text when the player changed it.
std::optional<std::string> setting_editor(ui::UiContext& context, const Cvar& cvar,
                                          const std::optional<SettingInfo>& info) {
    // Every editor has the same invisible label, "##value", so the recorder is given a name made
    // from the cvar's, such as "cg_fov value".
    const std::string recorded = cvar.name + " value";
    // Serves both cvars without a record and the Text kind at the end of the function. InputText
    // reports each edit rather than waiting for the enter key, so typing a word queues a command
    // for each frame in which the text changed.
    const auto text_editor = [&]() -> std::optional<std::string> {
        std::string copy = cvar.value;
        ImGui::SetNextItemWidth(text_editor_width);
        const bool changed = ImGui::InputText("##value", &copy);
        ui::record_item(context, recorded, ui::WidgetKind::text_field, ImGui::IsItemClicked());
        if (changed) return copy;
        return std::nullopt;
    };
    if (!info) return text_editor();
    if (std::holds_alternative<setting_kind::Toggle>(info->kind)) {
        // Any number but zero shows as ticked, so "2" is ticked, while text that is no number
        // reads as 0 and is not. Clicking writes just "1" or "0".
        bool ticked = setting_number(cvar.value) != 0.0f;
        const bool changed = ImGui::Checkbox("##value", &ticked);
        ui::record_item(context, recorded, ui::WidgetKind::other, changed);
        if (changed) return std::string(ticked ? "1" : "0");
        return std::nullopt;
    }
    if (const auto* range = std::get_if<setting_kind::IntRange>(&info->kind)) {
        // The starting number is already limited to the range, so a cvar holding "200" with the
        // range 60 to 150 is shown as 150. The cvar keeps its own text until the player edits the
        // row.
        int value = integer_editor_value(cvar.value, *range);
        ImGui::SetNextItemWidth(number_editor_width);
        // At 0.25 per point, four points of dragging change the number by one. AlwaysClamp applies
        // the range to numbers typed into the widget too.
        const bool changed =
            ImGui::DragInt("##value", &value, 0.25f, range->lo, range->hi, "%d", ImGuiSliderFlags_AlwaysClamp);
        ui::record_item(context, recorded, ui::WidgetKind::other, changed);
        if (changed) return fmt::format("{}", value);
        return std::nullopt;
    }
    if (const auto* range = std::get_if<setting_kind::FloatRange>(&info->kind)) {
        float value = setting_number(cvar.value);
        // std::clamp passes a NaN through, because its comparisons are all false, so NaN is
        // replaced by the low end before the editor sees it.
        value = std::isnan(value) ? range->lo : std::clamp(value, range->lo, range->hi);
        ImGui::SetNextItemWidth(number_editor_width);
        const bool changed = ImGui::DragFloat("##value", &value, float_drag_speed(*range), range->lo, range->hi,
                                              "%.3f", ImGuiSliderFlags_AlwaysClamp);
        ui::record_item(context, recorded, ui::WidgetKind::other, changed);
        if (changed) return format_f32(value);
        return std::nullopt;
    }
    if (const auto* choice = std::get_if<setting_kind::Choice>(&info->kind)) {
        // The list overwrites this copy when a word is clicked, and comparing it with the cvar
        // afterwards tells whether to queue. Picking the word that is already set therefore queues
        // nothing. A value outside the list still shows in the closed box, with no entry selected.
        std::string chosen = cvar.value;
        ImGui::SetNextItemWidth(number_editor_width);
        const bool open = ImGui::BeginCombo("##value", cvar.value.c_str());
        ui::record_item(context, recorded, ui::WidgetKind::other);
        // EndCombo may be called only when BeginCombo returned true.
        if (open) {
            setting_choice_list(context, choice->words, chosen);
            ImGui::EndCombo();
        }
        if (chosen != cvar.value) return chosen;
        return std::nullopt;
    }
    return text_editor();
}

void setting_row(ui::UiContext& context, const Cvar& cvar, std::string_view query, bool& query_changed,
                 std::vector<std::string>& queued) {
    // The cvar's name goes on the id stack because the editors share one label. Without it ImGui
    // would take the editors of different rows for the same widget.
    ImGui::PushID(cvar.name.c_str());
    const std::optional<SettingInfo> info = setting_of_cvar(cvar.name);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    if (setting_matches(cvar, query)) {
        marked_label(context, cvar.name);
        // The flag is shared by reference across all parts, so the first matching row drawn takes
        // the scroll, centred in the view, and clears it. Later matches are marked but do not move
        // the page.
        if (query_changed) {
            ImGui::SetScrollHereY(0.5f);
            query_changed = false;
        }
    } else {
        ui::label(context, cvar.name);
    }
    ImGui::TableNextColumn();
    if (const std::optional<std::string> value = setting_editor(context, cvar, info)) {
        queued.push_back(set_command(cvar.name, *value));
    }
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ui::label(context, setting_hint(info), secondary_grey);
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ui::label(context, cvar.help, secondary_grey);
    ImGui::PopID();
}

// Only the rows inside the view are drawn (the others take their space),
// except the first match of a changed query, which must be drawn to be
// scrolled to.
void setting_rows(ui::UiContext& context, const std::vector<const Cvar*>& cvars, std::string_view query,
                  bool& query_changed, std::vector<std::string>& queued) {
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(cvars.size()));
    // Only a changed query needs this search through the part, and once an earlier part has used
    // the flag the later ones skip it. The forced range has to be given after Begin and before the
    // first Step; a match at index 40 forces the range 40 to 41.
    if (query_changed) {
        const auto match = std::ranges::find_if(cvars, [&](const Cvar* cvar) { return setting_matches(*cvar, query); });
        if (match != cvars.end()) {
            const auto index = static_cast<int>(match - cvars.begin());
            clipper.ForceDisplayRangeByIndices(index, index + 1);
        }
    }
    // Step can yield several separate ranges, for instance a forced row and the visible ones, so
    // the loop runs until it returns false.
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            setting_row(context, *cvars[static_cast<std::size_t>(row)], query, query_changed, queued);
        }
    }
}

void part_section(ui::UiContext& context, SettingsView& view, const SettingsPart& part, std::string_view query,
                  bool& query_changed, std::vector<std::string>& queued) {
    // The bare title is the jump id and the decorated text is only shown. Passing the decorated
    // text as the id would break the jumps from the side list.
    settings_section_header(context, view, part.title,
                            fmt::format("[{}]{}", part.title, is_config_part(part.title) ? "" : "  (not saved)"));
    const std::string grid_id = fmt::format("settings grid {}", part.title);
    // EndTable may follow only a BeginTable that returned true, so this return leaves nothing
    // open.
    if (!ImGui::BeginTable(grid_id.c_str(), 4, ImGuiTableFlags_SizingFixedFit)) return;
    setting_rows(context, part.cvars, query, query_changed, queued);
    ImGui::EndTable();
}

void settings_page(ui::UiContext& context, const std::vector<SettingsPart>& parts, SettingsView& view,
                   const BindsData& binds_data, std::vector<std::string>& queued) {
    settings_search_box(context, view.search);
    ImGui::Separator();
    const std::string query = settings_query(view.search);
    // Comparing the trimmed, lowered queries means that going from "fov" to "FOV " does not scroll
    // again. The flag lives for this one call, since the previous query is replaced at once.
    bool query_changed = query != view.previous_query;
    view.previous_query = query;
    // The search box stands outside this child, so it stays in place while the page scrolls.
    // EndChild is due whatever BeginChild returns.
    ImGui::BeginChild("settings page", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    configs_section(context, view, queued);
    binds_section(context, view, binds_data, queued);
    for (const SettingsPart& part : parts) part_section(context, view, part, query, query_changed, queued);
    ImGui::EndChild();
}

}  // namespace

// Looks up the part of each registered cvar again on every call, unlike settings_parts, which
// needs the answer for many titles and keeps it. The pointers returned are those of `sorted`, so
// they last no longer than the cvars themselves.
std::vector<const Cvar*> cvars_of_part(std::span<const Cvar* const> sorted, std::string_view title) {
    std::vector<const Cvar*> cvars;
    for (const Cvar* cvar : sorted) {
        if (cvar->registered && part_title_of(*cvar) == title) cvars.push_back(cvar);
    }
    return cvars;
}

std::vector<SettingsPart> settings_parts(const Console& console) {
    // Each cvar's part is looked up once; the table is searched linearly.
    std::vector<std::pair<const Cvar*, std::string_view>> registered;
    for (const Cvar* cvar : sorted_cvars(console)) {
        if (cvar->registered) registered.emplace_back(cvar, part_title_of(*cvar));
    }
    std::vector<SettingsPart> parts;
    // Walks the name-sorted list once per title, which keeps each part in name order. A record
    // whose part text equals none of the titles passed here would appear nowhere on the screen.
    const auto add = [&](std::string_view title) {
        SettingsPart part{title, {}};
        for (const auto& [cvar, part_title] : registered) {
            if (part_title == title) part.cvars.push_back(cvar);
        }
        if (!part.cvars.empty()) parts.push_back(std::move(part));
    };
    for (std::string_view title : setting_parts) add(title);
    add(other_part_title);
    return parts;
}

std::vector<std::string> settings_screen(ui::UiContext& context, SettingsView& view, const Console& console,
                                         const BindsData& binds_data) {
    std::vector<std::string> queued;
    const std::vector<SettingsPart> parts = settings_parts(console);
    float& side_width = context.data<float>(ImGui::GetID("settings categories width"));
    // A width of zero or less counts as not yet chosen and gets the default. Dragging cannot bring
    // it back there, because the minimum is 96.
    if (side_width <= 0.0f) side_width = side_panel_width;
    ImGui::BeginChild("settings categories", ImVec2(side_width, 0.0f), true);
    settings_section_list(context, parts, view);
    ImGui::EndChild();
    // The panel's inner edge, dragged to resize it.
    ImGui::SameLine(0.0f, 0.0f);
    // InvisibleButton asserts on a size of zero, hence the minimum height when no space is left.
    ImGui::InvisibleButton("settings categories edge", ImVec2(6.0f, std::max(ImGui::GetContentRegionAvail().y, 1.0f)));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // Testing for active rather than hovered keeps the drag going when the mouse leaves the narrow
    // strip. The panel is already drawn, so the new width shows in the next frame; a width of 200
    // moved by -150 gives 50 and is held at 96.
    if (ImGui::IsItemActive()) side_width = std::max(side_panel_min_width, side_width + ImGui::GetIO().MouseDelta.x);
    ImGui::SameLine(0.0f, 0.0f);
    // The group holds the left edge to the right of the strip. Without it the lines after the
    // first would start again at the window's left side.
    ImGui::BeginGroup();
    settings_page(context, parts, view, binds_data, queued);
    ImGui::EndGroup();
    return queued;
}

void settings_tab(ui::UiContext& context, std::vector<std::string>& outgoing, SettingsView& view,
                  const Console& console, const BindsData& binds_data) {
    std::vector<std::string> queued = settings_screen(context, view, console, binds_data);
    outgoing.insert(outgoing.end(), queued.begin(), queued.end());
}

void settings_section_header(ui::UiContext& context, SettingsView& view, std::string_view id, std::string_view title) {
    if (id != "configs") {
        ImGui::Dummy(ImVec2(0.0f, 18.0f));
        ImGui::Separator();
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    // The scale is relative to the font's own size: a 13-point font gets 17 / 13, about 1.31. It
    // stays on the window until set again, so it is put back to 1 after the title.
    ImGui::SetWindowFontScale(heading_size / ImGui::GetFont()->FontSize);
    ui::label(context, title, IM_COL32(255, 255, 255, 255));
    ImGui::SetWindowFontScale(1.0f);
    if (view.section_jump && *view.section_jump == id) {
        // SetScrollHereY aims at the line just drawn, so it must come right after the title and
        // before the gap below. Clearing the jump lets the player scroll freely in later frames.
        ImGui::SetScrollHereY(0.0f);
        view.section_jump.reset();
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

void setting_choice_list(ui::UiContext& context, std::span<const std::string_view> words, std::string& text) {
    for (std::string_view word : words) {
        // A string_view need not end in a zero byte, which ImGui's label needs, so the word is
        // copied first.
        const std::string owned(word);
        const bool clicked = ImGui::Selectable(owned.c_str(), text == word);
        ui::record_item(context, word, ui::WidgetKind::button, clicked);
        if (clicked) text = owned;
    }
}

}  // namespace varlo
