#include "varlo/console_ui/console_window.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <cfloat>

#include "ui/widget_recorder.hpp"

namespace varlo {

namespace {

// The text the input field showed when it was last drawn; when the line
// changed outside the field since (history, Enter), the field lets go of
// the keyboard so that taking it again reloads the line.
struct InputFieldMemory {
    std::string shown;
    bool cursor_to_end = false;
};

ImFont* monospace(ui::UiContext& context) {
    ImFont* font = context.font(ui::FontFamily::monospace);
    return font != nullptr ? font : ImGui::GetFont();
}

using RowDrawer = void (*)(ui::UiContext&, int first, int last, const std::deque<std::string>& lines);

void draw_console_lines(ui::UiContext& context, int first, int last, const std::deque<std::string>& lines) {
    ImGui::PushFont(monospace(context));
    for (int row = first; row < last; ++row) {
        ui::label(context, lines[static_cast<std::size_t>(row)], console_line_colour);
    }
    ImGui::PopFont();
}

void draw_log_lines(ui::UiContext& context, int first, int last, const std::deque<std::string>& lines) {
    for (int row = first; row < last; ++row) {
        ui::label(context, lines[static_cast<std::size_t>(row)], console_line_colour);
    }
}

// A scroll area over the rest of the current area that keeps its size
// whatever its contents and follows the newest line while it was at the end.
void output_rows(ui::UiContext& context, const char* id, float bottom_reserve, const std::deque<std::string>& lines,
                 RowDrawer draw) {
    ImGui::BeginChild(id, ImVec2(0.0f, -bottom_reserve), false, ImGuiWindowFlags_NoSavedSettings);
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    ImGui::PushFont(monospace(context));
    const float row_height = ImGui::GetTextLineHeightWithSpacing();
    ImGui::PopFont();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines.size()), row_height);
    while (clipper.Step()) {
        draw(context, clipper.DisplayStart, clipper.DisplayEnd, lines);
    }
    clipper.End();
    if (at_end) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

void console_input_row(ui::UiContext& context, std::string& input) {
    ImGui::PushFont(monospace(context));
    ImGui::AlignTextToFramePadding();
    ui::label(context, "]");
    ImGui::SameLine();
    InputFieldMemory& memory = context.data<InputFieldMemory>(ImHashStr("console input memory"));
    const ImGuiID field_id = ImGui::GetID("##console input");
    if (memory.shown != input) {
        if (ImGui::GetActiveID() == field_id) ImGui::ClearActiveID();
        memory.cursor_to_end = true;
    }
    ImGui::SetKeyboardFocusHere();
    ui::text_field(context, "##console input", input);
    memory.shown = input;
    // A line put in from outside is edited on from its end.
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(field_id);
        memory.cursor_to_end && state != nullptr && ImGui::GetActiveID() == field_id) {
        state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
        memory.cursor_to_end = false;
    }
    ImGui::PopFont();
}

void console_input_area(ui::UiContext& context, std::string& input) {
    ImGui::Separator();
    console_input_row(context, input);
}

void paint_loading_line(ui::UiContext& context, float seconds) {
    const std::string text = loading_line_text(seconds);
    ImFont* font = monospace(context);
    const ImVec2 size = font->CalcTextSizeA(loading_line_size, FLT_MAX, 0.0f, text.c_str());
    const ImVec2 window = ImGui::GetWindowPos();
    const ImVec2 region = ImGui::GetWindowContentRegionMax();
    const ImVec2 content_max(window.x + region.x, window.y + region.y);
    const ImVec2 at(content_max.x - 4.0f - size.x, content_max.y - 2.0f - size.y);
    ImGui::GetWindowDrawList()->AddText(font, loading_line_size, at, loading_line_colour, text.c_str());
}

}  // namespace

std::string loading_line_text(float seconds) { return fmt::format("loading {:.1f} s  (esc: cancel)", seconds); }

void console_window(ui::UiContext& context, std::optional<float> loading_seconds, std::string& input,
                    Console& console) {
    if (loading_seconds) paint_loading_line(context, *loading_seconds);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushFont(monospace(context));
    const float input_height = ImGui::GetFrameHeight();
    ImGui::PopFont();
    // Room for the separator and the input row under the output.
    const float reserve = style.ItemSpacing.y * 2.0f + 1.0f + input_height;
    output_rows(context, "console output", reserve, console.output_lines, draw_console_lines);
    console_input_area(context, input);
}

void console_tab(ui::UiContext& context, const std::deque<std::string>& lines) {
    output_rows(context, "console log", 0.0f, lines, draw_log_lines);
}

}  // namespace varlo
