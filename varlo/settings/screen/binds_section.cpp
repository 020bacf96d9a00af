/*
 * Draws the binds section of the settings page and turns its clicks into command texts. Each frame
 * bind_groups builds the rows anew from the current binds, and the buttons only append to the
 * queue or change the view. Giving a command a key takes several frames: a "+ key" button stores
 * the command in view.capturing_bind, and the capture dialog then waits until a key press or
 * cancel clears it.
 */
#include "varlo/settings/screen/binds_section.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/tokenizer.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/settings/screen/settings_screen.hpp"
#include "varlo/settings/screen/settings_widgets.hpp"

namespace varlo {

namespace {

constexpr float new_bind_width = 200.0f;

std::string bind_text(std::string_view key, std::string_view command) {
    // The command goes between double quotes, so one inside would end it early.
    return fmt::format("bind {} \"{}\"", quoted_word(key), without_double_quotes(command));
}

// Needs view.capturing_bind to be set, which binds_section checks before the call.
void key_capture_dialog(ui::UiContext& context, SettingsView& view, const BindsData& binds_data,
                        std::vector<std::string>& queued) {
    // A copy, because cancel clears the optional before the bind text below is built from the
    // command.
    const std::string command = *view.capturing_bind;
    ImGui::AlignTextToFramePadding();
    ui::label(context, fmt::format("press a key for {}", command));
    ImGui::SameLine();
    const bool cancel = ui::button(context, "> cancel");
    // ImGui answers for the item drawn last, so this has to follow the cancel button directly.
    const bool over_cancel = ImGui::IsItemHovered();
    if (cancel) view.capturing_bind.reset();
    if (binds_data.pressed_key) {
        // Pressing the mouse on cancel also arrives as the key mouse1. Without this test,
        // cancelling would bind the command to mouse1; a mouse1 press elsewhere is a normal choice
        // of key.
        if (!(*binds_data.pressed_key == "mouse1" && over_cancel)) queued.push_back(bind_text(*binds_data.pressed_key, command));
        view.capturing_bind.reset();
    }
}

void mode_button(ui::UiContext& context, const Binds& binds, const std::string& command,
                 std::vector<std::string>& queued) {
    const bool plus = command.starts_with('+');
    // Strips every leading '+', and the queued text gets exactly one back: "+attack" and
    // "++attack" both give "+attack". A command of nothing but '+' leaves an empty name, as substr
    // at the full size is still valid.
    const std::string_view name = std::string_view(command).substr(command.find_first_not_of('+') == std::string::npos
                                                                        ? command.size()
                                                                        : command.find_first_not_of('+'));
    const BindMode mode = bind_mode_of(binds, command, plus);
    const BindMode next = next_bind_mode(mode, plus);
    if (ui::button(context, bind_mode_word(mode))) {
        // A bound text can hold ';' (a config from someone else): the action
        // stays one word, so the click never runs what follows it.
        queued.push_back(fmt::format("bindmode {} {}", quoted_word(fmt::format("{}{}", plus ? "+" : "", name)),
                                     bind_mode_word(next)));
    }
    ui::hover_text(context, fmt::format("switch to {}", bind_mode_word(next)));
}

// Key buttons stay on one line and "+ key" closes it, so a command without keys shows that button
// alone.
void bind_keys_cell(ui::UiContext& context, SettingsView& view, const BindGroup& group,
                    std::vector<std::string>& queued) {
    for (const std::string& key : group.keys) {
        if (ui::button(context, fmt::format("{} x", key))) queued.push_back(fmt::format("unbind {}", quoted_word(key)));
        ui::hover_text(context, fmt::format("unbind {}", key));
        ImGui::SameLine();
    }
    if (ui::button(context, "+ key")) view.capturing_bind = group.command;
}

void bind_grid(ui::UiContext& context, SettingsView& view, const Binds& binds, std::vector<std::string>& queued) {
    // EndTable may be called only when BeginTable returned true, so this return skips it.
    if (!ImGui::BeginTable("bind grid", 3, ImGuiTableFlags_SizingFixedFit)) return;
    for (const BindGroup& group : bind_groups(binds)) {
        // Each row has a "+ key" button, and ImGui tells widgets apart by label within the ID
        // stack. The command, unique per group, keeps the rows' buttons distinct.
        ImGui::PushID(group.command.c_str());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ui::label(context, group.command);
        ImGui::TableNextColumn();
        bind_keys_cell(context, view, group, queued);
        ImGui::TableNextColumn();
        if (has_mode_button(group.command)) mode_button(context, binds, group.command, queued);
        else ui::label(context, "");
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void bind_editor(ui::UiContext& context, SettingsView& view, std::vector<std::string>& queued) {
    ImGui::PushID("new bind");
    ImGui::AlignTextToFramePadding();
    ui::label(context, "new bind");
    ImGui::SameLine();
    ui::hint_field(context, "##new bind", view.new_bind, "a command, e.g. exec lg", new_bind_width);
    ImGui::SameLine();
    // Input of only white space trims to nothing and leaves the button disabled.
    const std::string command(trim_white_space(view.new_bind));
    if (enabled_button(context, "+ key", !command.empty())) {
        view.capturing_bind = command;
        view.new_bind.clear();
    }
    ImGui::SameLine();
    if (ui::button(context, "> defaults")) queued.emplace_back("bindreset");
    ui::hover_text(context, "every bind back to the defaults (bindreset)");
    ImGui::PopID();
}

}  // namespace

void push_to_group(std::vector<BindGroup>& groups, std::string_view command, std::optional<std::string_view> key) {
    auto group = std::ranges::find(groups, command, &BindGroup::command);
    if (group == groups.end()) {
        groups.push_back(BindGroup{std::string(command), {}});
        // push_back may have moved the vector's storage, so the iterator is taken afresh.
        group = std::prev(groups.end());
    }
    // Without a key the group stays with an empty list, which is how unbound default commands get
    // their row.
    if (key) group->keys.emplace_back(*key);
}

std::vector<BindGroup> bind_groups(const Binds& binds) {
    std::vector<BindGroup> groups;
    for (const DefaultBind& bind : default_bind_table) push_to_group(groups, bind.text, std::nullopt);
    // The map iterates in key-name order; the stable sort keeps it among
    // keys bound to the same text.
    std::vector<std::pair<std::string_view, std::string_view>> pairs(binds.keys.begin(), binds.keys.end());
    // Sorts by command only. With a and q on "exec lg" and z on "echo hi", the order is z, a, q;
    // if neither command is a default, the "echo hi" row is appended first, then "exec lg" with a
    // before q.
    std::ranges::stable_sort(pairs, {}, &std::pair<std::string_view, std::string_view>::second);
    for (const auto& [key, command] : pairs) push_to_group(groups, command, key);
    return groups;
}

// The plain names must match in full: "god" gets a button, "god 1" does not.
bool has_mode_button(std::string_view command) {
    return command.starts_with('+') || command == "god" || command == "noclip" || command == "strafehelper";
}

// A "+" command swaps between hold and toggle and is never offered press; a plain one goes round
// hold, toggle, press and back to hold.
BindMode next_bind_mode(BindMode mode, bool plus) {
    switch (mode) {
    case BindMode::hold:
        return BindMode::toggle;
    case BindMode::toggle:
        return plus ? BindMode::hold : BindMode::press;
    case BindMode::press:
        return plus ? BindMode::toggle : BindMode::hold;
    }
    return BindMode::hold;
}

void binds_section(ui::UiContext& context, SettingsView& view, const BindsData& binds_data,
                   std::vector<std::string>& queued) {
    settings_section_header(context, view, "binds", "[binds]");
    // Drawn before the grid and the editor, so a capture started by their buttons is first handled
    // in the next frame and can't take a key from the frame of the click.
    if (view.capturing_bind) key_capture_dialog(context, view, binds_data, queued);
    // Without binds only the grid is left out; the new-bind row still works.
    if (binds_data.binds != nullptr) bind_grid(context, view, *binds_data.binds, queued);
    bind_editor(context, view, queued);
}

}  // namespace varlo
