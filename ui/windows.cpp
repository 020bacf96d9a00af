/*
 * Turns a WindowSpec into one Dear ImGui window: placement and optional frame styling are set
 * first because Begin consumes them, then the body runs and the outcome is collected. The push
 * counts keep the style stacks balanced with or without a frame.
 */
#include "ui/windows.hpp"

#include <cfloat>

namespace varlo::ui {

WindowResult draw_window(const WindowSpec& spec, const std::function<void()>& body) {
    const ImGuiCond place = spec.movable ? ImGuiCond_FirstUseEver : ImGuiCond_Always;
    ImGui::SetNextWindowPos(spec.position, place, spec.pivot);
    ImGui::SetNextWindowSize(spec.default_size, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(spec.min_size, ImVec2(FLT_MAX, FLT_MAX));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (!spec.movable) flags |= ImGuiWindowFlags_NoMove;
    if (!spec.resizable) flags |= ImGuiWindowFlags_NoResize;
    int pushed_vars = 0;
    int pushed_colours = 0;
    if (spec.frame) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(spec.frame->inner_margin, spec.frame->inner_margin));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, spec.frame->border_width);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, spec.frame->fill);
        ImGui::PushStyleColor(ImGuiCol_Border, spec.frame->border);
        pushed_vars = 2;
        pushed_colours = 2;
    }
    bool open = true;
    WindowResult result;
    // Without a close button Begin gets a null pointer, so open stays true and close_pressed
    // false.
    result.drawn = ImGui::Begin(spec.title.c_str(), spec.close_button ? &open : nullptr, flags);
    // Begin has already taken the padding and border size, so popping here keeps them from windows
    // the body opens.
    ImGui::PopStyleVar(pushed_vars);
    if (result.drawn) {
        body();
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        result.outer = window->Rect();
    }
    // Needed even when Begin returned false and the body was skipped.
    ImGui::End();
    ImGui::PopStyleColor(pushed_colours);
    result.close_pressed = !open;
    return result;
}

}  // namespace varlo::ui
