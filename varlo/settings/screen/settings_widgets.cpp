#include "varlo/settings/screen/settings_widgets.hpp"

#include <imgui_internal.h>

#include "ui/widget_recorder.hpp"

namespace varlo {

bool enabled_button(ui::UiContext& context, std::string_view text, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ui::button(context, text);
    if (!enabled) ImGui::EndDisabled();
    return clicked && enabled;
}

void marked_label(ui::UiContext& context, std::string_view text) {
    // Text on a line aligned to framed widgets is drawn lower than the cursor.
    ImVec2 at = ImGui::GetCursorScreenPos();
    at.y += ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset;
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), IM_COL32(255, 255, 255, 255));
    ui::label(context, text, IM_COL32(0, 0, 0, 255));
}

float button_width(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

}  // namespace varlo
