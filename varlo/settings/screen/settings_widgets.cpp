/*
 * Draws small widgets at the current ImGui cursor and keeps nothing between frames. hover_text
 * asks about the last item drawn, so it has to follow its widget directly. marked_label paints
 * into two draw lists before it lets the facade's label take up the space.
 */
#include "varlo/settings/screen/settings_widgets.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "ui/widget_recorder.hpp"

namespace varlo {

bool hint_field(ui::UiContext& context, std::string_view id_label, std::string& text, std::string_view hint,
                float width) {
    const std::string owned_label(id_label);
    const std::string owned_hint(hint);
    ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputTextWithHint(owned_label.c_str(), owned_hint.c_str(), &text);
    // The recorder gets the hint, which the player can read, instead of the id label.
    ui::record_item(context, hint, ui::WidgetKind::text_field, ImGui::IsItemClicked());
    return changed;
}

bool enabled_button(ui::UiContext& context, std::string_view text, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ui::button(context, text);
    if (!enabled) ImGui::EndDisabled();
    // BeginDisabled and EndDisabled must pair up, and both follow the same unchanged argument.
    return clicked && enabled;
}

void hover_text(ui::UiContext& context, std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ui::label(context, text);
    ImGui::EndTooltip();
}

void marked_label(ui::UiContext& context, std::string_view text) {
    // Text on a line aligned to framed widgets is drawn lower than the cursor.
    ImVec2 at = ImGui::GetCursorScreenPos();
    const ImGuiWindow& window = *ImGui::GetCurrentWindow();
    at.y += window.DC.CurrLineTextBaseOffset;
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImVec2 end(at.x + size.x, at.y + size.y);
    constexpr ImU32 white = IM_COL32(255, 255, 255, 255);
    constexpr ImU32 black = IM_COL32(0, 0, 0, 255);
    ImGui::GetWindowDrawList()->AddRectFilled(at, end, white);
    // Drawn again over the menu's glow, which would wash the black text
    // grey, within what the window shows of it.
    ImDrawList& layer = context.unglowed_layer();
    // The last argument intersects this rectangle with the layer's current clipping instead of
    // replacing it.
    layer.PushClipRect(window.ClipRect.Min, window.ClipRect.Max, true);
    layer.AddRectFilled(at, end, white);
    layer.AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, black, text.data(), text.data() + text.size());
    layer.PopClipRect();
    // Drawn last, over the white background, and moves the layout past the text.
    ui::label(context, text, black);
}

float button_width(std::string_view text) {
    // The padding counts on both sides: text 50 wide with a padding of 4 gives 58.
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

}  // namespace varlo
