/*
 * Draws the configs section of the settings page and the dialog that picks which parts of a config
 * to load. The section's buttons only queue command texts such as loadconfig and writeconfig for
 * later running. The dialog works on a PendingConfig that outlives the frame: its checkboxes edit
 * pending.parts, and applied_config_text turns the ticked parts into the text handed back on
 * apply.
 */
#include "varlo/settings/screen/configs_section.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "common/config_files.hpp"
#include "common/text.hpp"
#include "common/tokenizer.hpp"
#include "ui/rows.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/settings/screen/settings_screen.hpp"
#include "varlo/settings/screen/settings_widgets.hpp"
#include "varlo/settings/settings_table.hpp"

namespace varlo {

namespace {

constexpr float config_name_width = 140.0f;
constexpr ImU32 unticked_grey = IM_COL32(90, 90, 90, 255);

// A button on a wrapping row with its hover text; true when clicked.
bool row_button(ui::UiContext& context, ui::WrappingRow& row, const std::string& text, std::string_view hover,
                bool enabled = true) {
    bool clicked = false;
    // The lambda writes to a local that is returned right after, so this counts on row.item
    // running it before it returns.
    row.item({button_width(text), [&] {
                  clicked = enabled_button(context, text, enabled);
                  ui::hover_text(context, hover);
              }});
    return clicked;
}

void saved_config_list(ui::UiContext& context, const SettingsView& view, std::vector<std::string>& queued) {
    ui::WrappingRow row;
    if (view.saved_configs.empty()) {
        const std::string_view none = "none saved yet";
        // Both ends are passed because a string_view carries no promise of a closing zero, which
        // CalcTextSize would otherwise look for.
        row.item({ImGui::CalcTextSize(none.data(), none.data() + none.size()).x,
                  [&] { ui::label(context, none, secondary_grey); }});
        return;
    }
    for (const std::string& name : view.saved_configs) {
        if (row_button(context, row, fmt::format("> {}", name), fmt::format("load {}.cfg (pick the parts first)", name))) {
            queued.push_back(fmt::format("loadconfig {}", quoted_word(name)));
        }
    }
}

void configs_page(ui::UiContext& context, SettingsView& view, std::vector<std::string>& queued) {
    ui::WrappingRow row;
    const std::string_view save_as = "save as";
    row.item({ImGui::CalcTextSize(save_as.data(), save_as.data() + save_as.size()).x,
              [&] {
                  ImGui::AlignTextToFramePadding();
                  ui::label(context, save_as);
              }});
    row.item({config_name_width,
              [&] { ui::hint_field(context, "##config name", view.config_name, "e.g. lg, potato", config_name_width); }});
    // Read after the field is drawn, so typing from this frame counts. "  lg " is saved as "lg",
    // and white space alone keeps the save button disabled.
    const std::string name(trim_white_space(view.config_name));
    bool save = false;
    row.item({button_width("> save"), [&] { save = enabled_button(context, "> save", !name.empty()); }});
    if (save) {
        queued.push_back(fmt::format("writeconfig {}", quoted_word(name)));
        view.config_name.clear();
        // The list is not read from disk here, so the new name is added by hand, without waiting
        // for the queued command to run. Saving over a listed name adds nothing, and the sort puts
        // a new one in its place.
        if (std::ranges::find(view.saved_configs, name) == view.saved_configs.end()) {
            view.saved_configs.push_back(name);
            std::ranges::sort(view.saved_configs);
        }
    }
    if (row_button(context, row, "> copy share code", "your settings, binds and aliases as a code (sharecode)")) {
        queued.emplace_back("sharecode");
    }
    if (row_button(context, row, "> paste share code", "load the code on the clipboard (loadcode)")) {
        queued.emplace_back("loadcode");
    }
    if (row_button(context, row, "> import classic config", "your classic settings and binds (importclassic)")) {
        queued.emplace_back("importclassic");
    }
}

// A part is ticked exactly when its title is in pending.parts; no other flag is kept.
bool is_ticked(const PendingConfig& pending, std::string_view title) {
    return std::ranges::find(pending.parts, title) != pending.parts.end();
}

void config_load_parts(ui::UiContext& context, PendingConfig& pending) {
    for (const ConfigPart& part : config_parts) {
        const auto count = static_cast<std::size_t>(
            std::ranges::count_if(pending.lines, [&](const ConfigLine& line) { return line.part == part.title; }));
        // Parts the config has no lines for get no checkbox.
        if (count == 0) continue;
        // A copy for ImGui to flip. When it changes, the title is added to or erased from
        // pending.parts, so the lines drawn below already show the new state.
        bool ticked = is_ticked(pending, part.title);
        // A part titled "binds" shows "[binds] 1 line" for one line and "[binds] 3 lines" for
        // three.
        const std::string text = fmt::format("[{}] {} line{}", part.title, count, count == 1 ? "" : "s");
        const bool changed = ImGui::Checkbox(text.c_str(), &ticked);
        ui::record_item(context, text, ui::WidgetKind::other, changed);
        if (changed) {
            if (ticked) pending.parts.emplace_back(part.title);
            else std::erase(pending.parts, std::string(part.title));
        }
        for (const ConfigLine& line : pending.lines) {
            if (line.part != part.title) continue;
            const std::string shown = fmt::format("{}  {}", line.may_disconnect ? "!" : " ", line.text);
            // Tested before the tick, so a line that may disconnect keeps its marked look even
            // when its part is unticked and the other lines turn grey.
            if (line.may_disconnect) marked_label(context, shown);
            else if (ticked) ui::label(context, shown);
            else ui::label(context, shown, unticked_grey);
        }
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    if (pending.skipped.empty()) return;
    const std::string header = fmt::format("skipped: {} lines varlo doesn't have", pending.skipped.size());
    const bool open = ImGui::CollapsingHeader(header.c_str());
    // CollapsingHeader returns whether the header is open, not whether it was clicked. The click
    // is asked for separately, and before another item is drawn, since ImGui answers for the last
    // one.
    ui::record_item(context, header, ui::WidgetKind::other, ImGui::IsItemClicked());
    if (!open) return;
    for (const std::string& text : pending.skipped) ui::label(context, text, secondary_grey);
}

}  // namespace

void list_saved_configs(SettingsView& view, const std::filesystem::path& cfg_folder) {
    view.saved_configs = list_configs(cfg_folder);
    // Only these exact names are hidden; the other configs in the folder stay listed.
    std::erase_if(view.saved_configs, [](const std::string& name) { return name == "autoexec" || name == "config"; });
}

void configs_section(ui::UiContext& context, SettingsView& view, std::vector<std::string>& queued) {
    settings_section_header(context, view, "configs", "[configs]");
    // Drawn before the save row, so a name saved in this frame shows up in the list from the next
    // one.
    saved_config_list(context, view, queued);
    configs_page(context, view, queued);
}

// Keeps the order of pending.lines, not the order of ticking. With lines A, B and C in parts x, y
// and x, ticking only x gives "A" and "C", each ended by a newline; with nothing ticked the text
// is empty.
std::string applied_config_text(const PendingConfig& pending) {
    std::string text;
    for (const ConfigLine& line : pending.lines) {
        if (!is_ticked(pending, line.part)) continue;
        text += line.text;
        text.push_back('\n');
    }
    return text;
}

// Called once per frame while the dialog is up. Without a click it returns the default-made
// answer, and the ticks live on in pending.
ConfigDialogResult config_load_dialog(ui::UiContext& context, PendingConfig& pending) {
    ConfigDialogResult answer;
    ui::label(context, fmt::format("load config: {}", pending.title));
    ui::label(context, pending.lines.empty() ? "nothing in it varlo can load" : "tick the parts to load:",
              secondary_grey);
    if (std::ranges::any_of(pending.lines, [](const ConfigLine& line) { return line.may_disconnect; })) {
        ui::label(context, "! marks commands that can disconnect you or close the game");
    }
    // Disabled while no part is ticked. The checkboxes come further down, so the button goes by
    // the ticks as they stood before this frame's changes.
    if (enabled_button(context, "> apply", !pending.parts.empty())) {
        answer = {ConfigDialogResult::Kind::apply, applied_config_text(pending)};
    }
    ImGui::SameLine();
    // Checked after apply, so cancel would win if both were reported in one frame.
    if (ui::button(context, "> cancel")) answer = {ConfigDialogResult::Kind::cancel, {}};
    ImGui::Separator();
    // The child region scrolls by itself, so a long config doesn't push the buttons out of view.
    // ImGui wants EndChild whatever BeginChild returns, so its result isn't tested.
    ImGui::BeginChild("config load parts");
    config_load_parts(context, pending);
    ImGui::EndChild();
    return answer;
}

}  // namespace varlo
