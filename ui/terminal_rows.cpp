#include "ui/terminal_rows.hpp"

#include <string>

#include "ui/menu_prompt.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo::ui {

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

void arrow_focus_step(UiContext& context) { arrow_keys_move_focus(context); }

}  // namespace varlo::ui
