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

// Where the prompt's field was drawn last, and the frame that last asked
// for its focus (granted in the frame after: no second request meanwhile,
// which would take the focus back from a click in that frame).
struct PromptField {
    ImRect rect;
    int focus_asked = -10;
};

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
    // The focus is asked for only while nothing else is held or edited (the
    // field's own focus left behind after an Enter counts as free), no list
    // is open, no mouse button is in use and no request is under way, so a
    // button keeps the press that clicks it and a drop-down its pick.
    const ImGuiID own_field = prompt_field_widget_id(field_id);
    const KeyboardFocus focus = keyboard_focus(context);
    const bool editing = context.imgui()->ActiveId == own_field;
    const ImGuiIO& io = ImGui::GetIO();
    const bool mouse_in_use = ImGui::IsAnyMouseDown() ||
                              std::any_of(std::begin(io.MouseReleased), std::end(io.MouseReleased), [](bool up) { return up; });
    PromptField& field = context.data<PromptField>(own_field);
    const bool just_asked = field.focus_asked == context.frame_number() - 1;
    const bool free_to_take = !editing && !just_asked && !mouse_in_use && (!focus.id || *focus.id == own_field) &&
                              !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    // Until the field has the focus (it comes a frame after it was asked
    // for), what is typed while no other field is edited is added here, so
    // nothing typed in those frames is lost; Enter then hands the line over.
    const bool other_field_edits = focus.text_field && focus.id && *focus.id != own_field;
    bool entered_unfocused = false;
    if (!editing && !other_field_edits) {
        for (const InputEvent& event : context.frame_events()) {
            if (const auto* text = std::get_if<TextEvent>(&event)) line += text->text;
            if (const auto* paste = std::get_if<PasteEvent>(&event)) line += paste->text;
        }
        entered_unfocused = pressed_enter(context);
    }
    ImGui::TextUnformatted(prompt.data(), prompt.data() + prompt.size());
    record_item(context, prompt, WidgetKind::label);
    ImGui::SameLine();
    ImGui::PushOverrideID(field_id);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (free_to_take) {
        ImGui::SetKeyboardFocusHere();
        field.focus_asked = context.frame_number();
    }
    ImGui::InputText("##line", &line);
    if (ImGui::IsItemActivated()) {
        // The focus asked for in the frame before lands in this one; a click
        // elsewhere in this same frame goes to what it clicked.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsItemHovered()) {
            ImGui::ClearActiveID();
        } else if (ImGuiInputTextState* state = ImGui::GetInputTextState(own_field)) {
            // Typing goes on after what was added while unfocused.
            state->Stb.cursor = state->CurLenW;
            state->ClearSelection();
        }
    }
    record_item(context, "##line", WidgetKind::text_field, ImGui::IsItemClicked());
    field.rect = context.imgui()->LastItemData.Rect;
    const bool entered = (ImGui::IsItemDeactivated() && pressed_enter(context)) || entered_unfocused;
    // The focus comes back in the next frame, ready for the next line.
    if (entered) {
        ImGui::SetKeyboardFocusHere(-1);
        field.focus_asked = context.frame_number();
    }
    ImGui::PopID();
    if (!entered) return std::nullopt;
    std::string submitted = std::exchange(line, std::string());
    if (is_all_white_space(submitted)) return std::nullopt;
    return submitted;
}

void terminal_prompt_yields_to_clicks(UiContext& context, ImGuiID field_id) {
    const ImGuiID own_field = prompt_field_widget_id(field_id);
    const ImGuiIO& io = ImGui::GetIO();
    if (context.imgui()->ActiveId != own_field || !io.MouseClicked[0]) return;
    if (!context.data<PromptField>(own_field).rect.Contains(io.MousePos)) ImGui::ClearActiveID();
}

void arrow_focus_step(UiContext& context) { arrow_keys_move_focus(context); }

}  // namespace varlo::ui
