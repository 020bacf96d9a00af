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

// The frame in which the prompt last asked for the focus: the toolkit moves
// the focus a frame or two later, and asking again meanwhile would only
// queue more moves.
struct PromptFocusAsk {
    int frame = -100;
};

// Typing lands in the prompt unless a text field is being edited, and the
// prompt takes the focus whenever nobody holds it.
void prompt_focus_rule(ui::UiContext& context, std::string& prompt_line, ImGuiID prompt) {
    ImGuiContext& g = *context.imgui();
    const ui::KeyboardFocus focus = ui::keyboard_focus(context);
    if (focus.id && *focus.id != prompt) {
        // Someone else took the focus before an earlier ask of ours came
        // through: that ask must not take it from them.
        if (g.NavNextActivateId == prompt) g.NavNextActivateId = 0;
        if (g.NavActivateId == prompt) g.NavActivateId = 0;
        if (g.NavActivateInputId == prompt) g.NavActivateInputId = 0;
    }
    bool ask = !focus.id;
    if (!focus.id || !focus.text_field) {
        const std::string typed = typed_in_frame(context);
        if (!typed.empty()) {
            prompt_line += typed;
            // Taken here, so the field does not type them again when it
            // takes the focus.
            ImGui::GetIO().InputQueueCharacters.resize(0);
            ask = true;
        }
    }
    PromptFocusAsk& asked = context.data<PromptFocusAsk>(ImHashStr("menu prompt focus ask"));
    if (!ask || context.frame_number() - asked.frame <= 2) return;
    asked.frame = context.frame_number();
    ImGui::SetKeyboardFocusHere(0);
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
    const auto field = static_cast<ImGuiID>(field_id);
    prompt_focus_rule(context, prompt_line, ui::prompt_field_widget_id(field));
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
