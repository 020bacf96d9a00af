/*
 * Places items along a line: one function steps leftwards from the right edge by subtracting
 * widths, while the class tracks where its line ends and chooses to continue or wrap.
 */
#include "ui/rows.hpp"

#include <imgui.h>

namespace varlo::ui {

void right_to_left_row(std::span<const RowItem> items) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float top = ImGui::GetCursorPosY();
    float x = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    for (const RowItem& item : items) {
        x -= item.width;
        ImGui::SetCursorPos(ImVec2(x, top));
        item.draw();
        x -= spacing;
    }
}

WrappingRow::WrappingRow() {
    left_ = ImGui::GetCursorPosX();
    right_ = left_ + ImGui::GetContentRegionAvail().x;
    line_end_ = left_;
}

void WrappingRow::item(const RowItem& item) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    if (!first_) {
        // From 0 to 100 with spacing 8, widths 40 and 40 end at 88; a third of 20 would reach 116,
        // so it wraps.
        if (line_end_ + spacing + item.width <= right_) {
            ImGui::SameLine(0.0f, spacing);
            line_end_ += spacing;
        } else {
            line_end_ = left_;
        }
    }
    item.draw();
    line_end_ += item.width;
    first_ = false;
}

float rest_width() { return ImGui::GetContentRegionAvail().x; }

}  // namespace varlo::ui
