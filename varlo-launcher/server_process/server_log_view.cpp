/*
 * Draws the log in a scrolling child window through a list clipper, then scrolls to the end if it
 * was there before.
 */
#include "varlo-launcher/server_process/server_log_view.hpp"

#include <imgui.h>

#include "ui/widget_recorder.hpp"

namespace varlo {

void server_log_view(ui::UiContext& context, std::span<const std::string> lines) {
    ImGui::BeginChild("server log", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoSavedSettings);
    // Where the view stood at the end of the last frame.
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    ImGuiListClipper clipper;
    // Giving the row height up front spares the clipper from measuring a row.
    clipper.Begin(static_cast<int>(lines.size()), ImGui::GetTextLineHeightWithSpacing());
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
            ui::label(context, lines[static_cast<std::size_t>(row)]);
    }
    clipper.End();
    // Comes after the rows, so the cursor stands below the newest line.
    if (at_end) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

}  // namespace varlo
