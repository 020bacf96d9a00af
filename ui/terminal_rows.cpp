#include "ui/terminal_rows.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <utility>

#include "common/text.hpp"
#include "ui/menu_prompt.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo::ui {

namespace {

bool pressed_enter(const UiContext& context) {
    const auto events = context.frame_events();
    return std::any_of(events.begin(), events.end(), [](const InputEvent& event) {
        const auto* press = std::get_if<KeyPress>(&event);
        return press != nullptr && press->key == Key::Enter && press->pressed;
    });
}

}  // namespace

bool terminal_action_row(UiContext& context, RevealState& reveal, std::string_view button_text,
                         std::string_view description) {
    const std::string shown_button = scramble_text(reveal, button_text);
    const std::string shown_description = scramble_text(reveal, description);
    const std::string id_label = shown_button + "##" + std::string(button_text);
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    const bool clicked = ImGui::Button(id_label.c_str());
    ImGui::PopStyleColor();
    record_item(context, button_text, WidgetKind::button, clicked);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    label(context, shown_description, secondary_text_colour);
    return clicked;
}

std::optional<std::string> terminal_beam(UiContext& context, std::string_view prompt, ImGuiID field_id,
                                         std::string& line) {
    std::optional<std::string> submitted;
    menu_prompt_line(context, prompt, field_id, line, submitted);
    return submitted;
}

ButtonResponse terminal_button(UiContext& context, RevealState& reveal, std::string_view label,
                               std::string_view hover_text, bool enabled) {
    const std::string shown = scramble_text(reveal, label);
    const std::string id_label = shown + "##" + std::string(label);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(id_label.c_str()) && enabled;
    record_item(context, label, WidgetKind::button, clicked);
    ImGui::EndDisabled();
    // A disabled button's hover text says why it is off.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    if (hovered && !hover_text.empty()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(hover_text.data(), hover_text.data() + hover_text.size());
        ImGui::EndTooltip();
    }
    return {clicked, hovered};
}

std::optional<std::string> terminal_prompt(UiContext& context, std::string_view prompt, ImGuiID field_id,
                                           std::string& line) {
    // Taken only while nothing else is held or edited and no list is open,
    // so a button keeps the press that clicks it and a drop-down its pick.
    const bool free_to_take = !keyboard_focus(context).id &&
                              !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::TextUnformatted(prompt.data(), prompt.data() + prompt.size());
    record_item(context, prompt, WidgetKind::label);
    ImGui::SameLine();
    ImGui::PushOverrideID(field_id);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (free_to_take) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##line", &line);
    record_item(context, "##line", WidgetKind::text_field, ImGui::IsItemClicked());
    const bool entered = ImGui::IsItemDeactivated() && pressed_enter(context);
    ImGui::PopID();
    if (!entered) return std::nullopt;
    std::string submitted = std::exchange(line, std::string());
    if (trim_white_space(submitted).empty()) return std::nullopt;
    return submitted;
}

void arrow_focus_step(UiContext& context) { arrow_keys_move_focus(context); }

}  // namespace varlo::ui
