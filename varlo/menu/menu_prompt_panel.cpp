#include "varlo/menu/menu_prompt_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "ui/menu_prompt.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {

namespace {

constexpr ImU32 recent_line_colour = IM_COL32(140, 140, 140, 255);

std::string typed_in_frame(const ui::UiContext& context) {
    std::string typed;
    for (const ui::InputEvent& event : context.frame_events()) {
        if (const auto* text = std::get_if<ui::TextEvent>(&event)) typed += text->text;
    }
    return typed;
}

// Typing lands in the prompt unless a text field is being edited, and the
// prompt takes the focus whenever nobody holds it.
void prompt_focus_rule(ui::UiContext& context, std::string& prompt_line) {
    const ui::KeyboardFocus focus = ui::keyboard_focus(context);
    bool ask = !focus.id;
    if (!focus.id || !focus.text_field) {
        const std::string typed = typed_in_frame(context);
        if (!typed.empty()) {
            prompt_line += typed;
            // Taken here, so the field does not type them again when it
            // takes the focus within this frame.
            ImGui::GetIO().InputQueueCharacters.resize(0);
            ask = true;
        }
    }
    if (ask) ImGui::SetKeyboardFocusHere(0);
}

// A field that took the focus on its own request goes on at the line's end.
void cursor_to_end_when_focused(ImGuiID widget_id) {
    if (!ImGui::IsItemActivated() || ImGui::GetIO().MouseClicked[0]) return;
    ImGuiInputTextState* state = ImGui::GetInputTextState(widget_id);
    if (state == nullptr) return;
    state->Stb.cursor = state->CurLenW;
    state->ClearSelection();
}

}  // namespace

std::vector<std::string_view> recent_console_lines(const std::deque<std::string>& lines) {
    const std::size_t count = std::min(lines.size(), recent_line_count);
    std::vector<std::string_view> recent;
    recent.reserve(count);
    for (std::size_t index = lines.size() - count; index < lines.size(); ++index) recent.emplace_back(lines[index]);
    return recent;
}

void menu_prompt_panel(ui::UiContext& context, std::span<const std::string_view> recent,
                       std::optional<std::string>& submitted, std::string& prompt_line, std::uint64_t field_id) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    for (std::string_view line : recent) ui::label(context, line, recent_line_colour);
    prompt_focus_rule(context, prompt_line);
    const auto field = static_cast<ImGuiID>(field_id);
    std::optional<std::string> typed = ui::terminal_beam(context, "varlo>", field, prompt_line);
    cursor_to_end_when_focused(ui::prompt_field_widget_id(field));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (!typed) return;
    const bool blank = std::all_of(typed->begin(), typed->end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
    if (!blank) submitted = std::move(typed);
}

}  // namespace varlo
