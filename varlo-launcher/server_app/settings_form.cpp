/*
 * Draws the settings form and writes the user's edits straight into the settings model. The map,
 * the mode and a few chosen settings get rows of their own at the top; the rest follow in
 * collapsible sections by category. The form is rebuilt each frame from the model and the server's
 * listing, so an edit shows in what is drawn after it. Each widget is recorded right after it is
 * drawn, under its plain text, even while the reveal scrambles what is on screen.
 */
#include "varlo-launcher/server_app/settings_form.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {

namespace {

// Text of the toolkit's own drawing, recorded under `recorded`.
void form_text(ui::UiContext& context, std::string_view shown, std::string_view recorded,
               std::optional<ImU32> colour = std::nullopt) {
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    // The end pointer is passed because a string_view need not end in a null character.
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    if (colour) ImGui::PopStyleColor();
    ui::record_item(context, recorded, ui::WidgetKind::label);
}

// The label cell, then the cursor where the row's widgets start.
void label_cell(ui::UiContext& context, ui::RevealState& reveal, std::string_view label) {
    // Measured before the label is drawn, so that the widgets of different rows line up whatever
    // their labels' widths.
    const float start = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    form_text(context, ui::scramble_text(reveal, label), label);
    const float taken = ImGui::GetItemRectSize().x + ImGui::GetStyle().ItemSpacing.x;
    // A label wider than the column pushes the field to the right instead of running under it.
    // With a column of 140, a label of 160 and a spacing of 8, the field starts at 168.
    ImGui::SameLine(start + std::max(setting_label_width, taken));
}

// The grey help on the rest of the row; its whole text, plain, as the
// tooltip, since a long one runs past the row's end.
void help_text(ui::UiContext& context, ui::RevealState& reveal, std::string_view help) {
    // Without help there is no item at all, so nothing is recorded and no tooltip hangs on the
    // row.
    if (help.empty()) return;
    ImGui::SameLine();
    form_text(context, ui::scramble_text(reveal, help), help, ui::secondary_text_colour);
    ui::hover_text(context, help);
}

const CvarInfo* listed(const ServerInfo& info, std::string_view name) { return find_listed_cvar(info, name); }

// The toolkit keeps its own copy of the text of the field being edited, so
// a keystroke the cleaning took out would stay on screen. Once a frame
// passes without a new keystroke (the field still holds what was last
// typed), the field takes the model's value instead.
struct FieldReload {
    // Both point at strings of the calling row and need to stay valid only during the InputText
    // call.
    const std::string* model = nullptr;
    const std::string* last_typed = nullptr;
};

int reload_from_model(ImGuiInputTextCallbackData* data) {
    const auto* reload = static_cast<const FieldReload*>(data->UserData);
    const std::string_view shown(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    // Say the model holds `ab` and a quote is typed. In that frame the field shows `ab"` while
    // last_typed is still older, so nothing is replaced; afterwards last_typed becomes `ab"` and
    // the cleaned model stays `ab`. In the next frame the field equals last_typed but not the
    // model, and `ab` is put back.
    if (shown == *reload->last_typed && shown != *reload->model) {
        // The toolkit's own calls keep its length and cursor right and let the buffer grow, which
        // writing into Buf directly would not.
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, reload->model->data(), reload->model->data() + reload->model->size());
    }
    return 0;
}

void map_row(ui::UiContext& context, ui::RevealState& reveal, ServerSettings& settings, const ServerInfo& info) {
    ImGui::PushID("map row");
    label_cell(context, reveal, "map");
    ImGui::SetNextItemWidth(setting_field_width);
    const bool open = ImGui::BeginCombo("##map", settings.map.c_str());
    // Recorded before the entries are drawn, since the record is of the last item and an open list
    // would make that an entry.
    ui::record_item(context, "map choice", ui::WidgetKind::combo);
    if (open) {
        for (std::size_t at = 0; at < info.maps.size(); ++at) {
            const std::string& map = info.maps[at];
            // The listing may name a map twice, so the position and not the name tells the entries
            // apart.
            ImGui::PushID(static_cast<int>(at));
            // Assigned directly, as the map is kept apart from the changed settings and has no
            // default to compare with.
            if (ui::selectable(context, map, map == settings.map)) settings.map = map;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void mode_row(ui::UiContext& context, ui::RevealState& reveal, ServerSettings& settings, const ServerInfo& info,
              const CvarInfo& mode_cvar) {
    ImGui::PushID("mode row");
    label_cell(context, reveal, "mode");
    // A copy, so the marked entry stays the same for the whole list even when a click changes the
    // mode halfway through.
    const std::string mode = current_mode(settings, info);
    ImGui::SetNextItemWidth(setting_field_width);
    const bool open = ImGui::BeginCombo("##mode", mode.c_str());
    ui::record_item(context, "mode choice", ui::WidgetKind::combo);
    if (open) {
        for (std::size_t at = 0; at < info.modes.size(); ++at) {
            const std::string& name = info.modes[at].name;
            ImGui::PushID(static_cast<int>(at));
            // Picking the mode that is the default drops the stored g_mode instead of storing it.
            if (ui::selectable(context, name, name == mode)) set_server_setting(settings, info, mode_setting, name);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    help_text(context, reveal, fmt::format("{} · {}", mode_cvar.name, mode_cvar.help));
    ImGui::PopID();
}

void public_row(ui::UiContext& context, ui::RevealState& reveal, ServerSettings& settings, const ServerInfo& info,
                const CvarInfo& public_cvar) {
    ImGui::PushID("public row");
    label_cell(context, reveal, "public");
    // Everything but a trimmed `0` shows as ticked: ` 0 ` is off, while `1`, `2` and an empty
    // value are on. The value itself is rewritten only when the box is toggled.
    bool ticked = trim_white_space(server_setting_value(settings, info, public_cvar.name)) != "0";
    const bool toggled = ImGui::Checkbox("##public", &ticked);
    ui::record_item(context, "public box", ui::WidgetKind::other, ImGui::IsItemClicked());
    if (toggled) set_server_setting(settings, info, public_cvar.name, ticked ? "1" : "0");
    help_text(context, reveal, fmt::format("{} · {}", public_cvar.name, public_cvar.help));
    ImGui::PopID();
}

bool has_own_row(std::string_view name) {
    return std::find(own_row_settings.begin(), own_row_settings.end(), name) != own_row_settings.end();
}

void category_section(ui::UiContext& context, ui::RevealState& reveal, ServerSettings& settings,
                      const ServerInfo& info, std::string_view category) {
    std::vector<const CvarInfo*> members;
    // Settings with a row at the top are left out; a second row would repeat the same widget ids
    // in this window.
    for (const CvarInfo& cvar : info.cvars)
        if (setting_category(cvar.name) == category && !has_own_row(cvar.name)) members.push_back(&cvar);
    // A category without members gets no heading.
    if (members.empty()) return;
    const auto changed = static_cast<std::size_t>(std::count_if(
        members.begin(), members.end(), [&](const CvarInfo* cvar) { return settings.changed.contains(cvar->name); }));
    const std::string heading =
        changed > 0 ? fmt::format("{} ({} changed)", category, changed) : std::string(category);
    // The open state lives under the category's name, so it stays while the
    // count in the heading changes.
    const std::string id_label = fmt::format("{}###section {}", ui::scramble_text(reveal, heading), category);
    // The toolkit takes the id from `###` onwards, so the scrambled letters before it may change
    // from frame to frame as well.
    const bool open = ImGui::CollapsingHeader(id_label.c_str());
    ui::record_item(context, heading, ui::WidgetKind::button, ImGui::IsItemClicked());
    if (!open) return;
    // The rows change settings but not info, so the collected pointers stay good through the loop.
    for (const CvarInfo* cvar : members) server_setting_row(context, reveal, settings, info, cvar->name, *cvar);
}

}  // namespace

bool is_secret_setting(std::string_view name) {
    return std::find(secret_settings.begin(), secret_settings.end(), name) != secret_settings.end();
}

// Draws one setting as label, text field, reset button if changed, and help. The field starts each
// frame from the model's value, and every edit goes back through set_server_setting, so typing the
// default by hand removes the entry just as the reset does; the mark and the button are then gone
// in the next frame.
void server_setting_row(ui::UiContext& context, ui::RevealState& reveal, ServerSettings& settings,
                        const ServerInfo& info, std::string_view label, const CvarInfo& setting) {
    // The mark and the reset follow the model as it was when the row began.
    const bool changed = settings.changed.contains(setting.name);
    // The row labelled `port` shows `net_port` before its help; in the category sections the label
    // is already the name, so the help stands alone.
    const std::string help =
        label != setting.name ? fmt::format("{} · {}", setting.name, setting.help) : setting.help;
    const bool secret = is_secret_setting(setting.name);
    ImGui::PushID(setting.name.c_str());

    label_cell(context, reveal, changed ? fmt::format("{} *", label) : std::string(label));

    const std::string model_value = server_setting_value(settings, info, setting.name);
    // The field edits this copy; model_value has to stay as it was, because the reload compares
    // with it.
    std::string value = model_value;
    // Kept by the context from frame to frame. The id is taken after PushID, which gives each
    // setting a string of its own.
    std::string& last_typed = context.data<std::string>(ImGui::GetID("##value"));
    FieldReload reload{&model_value, &last_typed};
    ImGui::SetNextItemWidth(setting_field_width);
    const ImGuiInputTextFlags flags =
        ImGuiInputTextFlags_CallbackAlways | (secret ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None);
    const bool edited = ImGui::InputText("##value", &value, flags, &reload_from_model, &reload);
    ui::record_item(context, fmt::format("{} field", setting.name), ui::WidgetKind::text_field,
                    ImGui::IsItemClicked());
    if (edited) {
        last_typed = value;
        set_server_setting(settings, info, setting.name, value);
    }

    if (changed) {
        ImGui::SameLine();
        const bool reset = ImGui::SmallButton("reset");
        ui::record_item(context, fmt::format("{} reset", setting.name), ui::WidgetKind::button, reset);
        // A secret's default is not spelled out, since the tooltip would show in plain text what
        // the field masks.
        const std::string back_to =
            secret ? std::string("back to the default")
                   : fmt::format("back to {}", mode_default(info, current_mode(settings, info), setting.name));
        ui::hover_text(context, back_to);
        // Erasing is enough to restore the default, as a lookup without an entry falls back to it.
        // If the edit above has already dropped the entry, this does nothing.
        if (reset) settings.changed.erase(setting.name);
    }

    help_text(context, reveal, help);
    ImGui::PopID();
}

void server_settings_form(ui::UiContext& context, ui::RevealState& reveal, ServerSettings& settings,
                          const ServerInfo& info) {
    map_row(context, reveal, settings, info);
    if (const CvarInfo* mode = listed(info, mode_setting)) mode_row(context, reveal, settings, info, *mode);
    // Keep these names in step with own_row_settings: a setting listed there but drawn by no row
    // here would appear nowhere, because the sections skip it.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 6> own_rows{{
        {"name", "sv_hostname"},
        {"port", "net_port"},
        {"max players", "sv_maxclients"},
        {"max spectators", "sv_maxspectators"},
        {"tick rate", "sv_tickrate"},
        {"netmode", "sv_netmode"},
    }};
    // A setting this server does not list gets no row, so an older or newer server simply shows
    // fewer of them.
    for (const auto& [label, name] : own_rows)
        if (const CvarInfo* cvar = listed(info, name)) server_setting_row(context, reveal, settings, info, label, *cvar);
    if (const CvarInfo* public_cvar = listed(info, "sv_public")) public_row(context, reveal, settings, info, *public_cvar);

    ImGui::Dummy(ImVec2(0.0f, all_settings_space));
    form_text(context, ui::scramble_text(reveal, "all settings"), "all settings");
    for (const SettingCategory& category : setting_categories)
        category_section(context, reveal, settings, info, category.name);
    // Drawn apart because "other" is not in setting_categories; it collects the names that no
    // prefix matched.
    category_section(context, reveal, settings, info, other_category);
}

}  // namespace varlo
