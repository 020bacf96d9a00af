/*
 * Draws a target's options field and its shortcut button side by side, editing the options in
 * place and turning a click into a request that the caller carries out.
 */
#include "varlo-launcher/shortcut_row.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "ui/widget_recorder.hpp"

namespace varlo {

namespace {

constexpr float options_field_width = 300.0f;

}  // namespace

std::optional<MakeShortcut> shortcut_row(ui::UiContext& context, LaunchTarget target, std::string& options) {
    // The button has the same label for each target, so without this scope two rows in one window
    // would share an ImGui id.
    ImGui::PushID(static_cast<int>(target));
    ui::hint_field(context, fmt::format("##{} options", launch_target_name(target)), options,
                   "launch options, e.g. -cg_fov 110 +exec mycfg", options_field_width);
    ImGui::SameLine();
    const bool clicked = ui::button(context, "shortcut");
    ui::hover_text(context, "put a desktop shortcut that starts this directly, with these launch options");
    ImGui::PopID();
    if (!clicked) return std::nullopt;
    return MakeShortcut{target};
}

}  // namespace varlo
