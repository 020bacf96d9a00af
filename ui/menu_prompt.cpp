#include "ui/menu_prompt.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <utility>

#include "ui/widget_recorder.hpp"

namespace varlo::ui {

namespace {

bool pressed_in_frame(const UiContext& context, Key key) {
    const auto events = context.frame_events();
    return std::any_of(events.begin(), events.end(), [&](const InputEvent& event) {
        const auto* press = std::get_if<KeyPress>(&event);
        return press != nullptr && press->key == key && press->pressed;
    });
}

}  // namespace

ImGuiID beam_anchor_id() { return ImHashStr("terminal beam from"); }

ImGuiID prompt_field_widget_id(ImGuiID field_id) { return ImHashStr("##line", 0, field_id); }

void menu_prompt_line(UiContext& context, std::string_view label, ImGuiID field_id, std::string& line,
                      std::optional<std::string>& submitted) {
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    record_item(context, label, WidgetKind::label);
    const ImVec2 label_min = ImGui::GetItemRectMin();
    const ImVec2 label_max = ImGui::GetItemRectMax();
    context.data<BeamAnchor>(beam_anchor_id()) =
        BeamAnchor{static_cast<std::uint64_t>(context.frame_number()), label_max.x, (label_min.y + label_max.y) * 0.5f,
                   prompt_field_widget_id(field_id)};
    ImGui::SameLine();
    ImGui::PushOverrideID(field_id);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##line", &line);
    record_item(context, "##line", WidgetKind::text_field, ImGui::IsItemClicked());
    ImGui::PopID();
    if (ImGui::IsItemDeactivated() && pressed_in_frame(context, Key::Enter)) {
        submitted = std::exchange(line, std::string());
        ImGui::SetKeyboardFocusHere(-1);
    }
}

namespace {

// The frame whose arrow keys asked for a move.
struct ArrowMove {
    int frame = -100;
};

}  // namespace

void arrow_keys_move_focus(UiContext& context) {
    ArrowMove& move = context.data<ArrowMove>(ImHashStr("arrow keys move"));
    // The toolkit shows (and the recorder counts) a moved focus only when its
    // own keyboard navigation moved it, which is off here: once the move of
    // the frame before has landed, it counts as well.
    if (move.frame == context.frame_number() - 1) context.imgui()->NavDisableHighlight = false;
    const bool down = pressed_in_frame(context, Key::ArrowDown);
    if (!down && !pressed_in_frame(context, Key::ArrowUp)) return;
    // A move needs a window holding the focus to start from.
    if (context.imgui()->NavWindow == nullptr) return;
    const ImGuiDir direction = down ? ImGuiDir_Down : ImGuiDir_Up;
    ImGui::NavMoveRequestSubmit(direction, direction, ImGuiNavMoveFlags_None,
                                ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
    move.frame = context.frame_number();
}

}  // namespace varlo::ui
