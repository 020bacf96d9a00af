#pragma once

// The menus' terminal prompt: a label and a one-line text field that hands
// over a typed line on Enter and keeps the focus for the next one, and the
// record of where the menus' lightning beam starts (the label's right edge)
// for the code that draws it. And the arrow keys walking the keyboard focus
// through the menus' widgets.
// Entry points: menu_prompt_line, arrow_keys_move_focus, beam_anchor_id.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/toolkit.hpp"

namespace varlo::ui {

// Where the beam starts, rewritten each time the prompt is drawn.
struct BeamAnchor {
    std::uint64_t frame = 0;     // the context's frame number at writing
    float x = 0.0f;              // the label's right edge, points
    float y = 0.0f;              // the label's vertical middle, points
    std::uint64_t field_id = 0;  // the text field's widget id
};
static_assert(sizeof(BeamAnchor) == 24);

// The storage id of the anchor, made from "terminal beam from" alone so
// that any window finds it: context.data<BeamAnchor>(beam_anchor_id()).
ImGuiID beam_anchor_id();

// The text field's widget id for a field id: the field is drawn under it.
ImGuiID prompt_field_widget_id(ImGuiID field_id);

// Draws `label` and, on the rest of the row, the text field bound to
// `line`. When the field loses the keyboard focus to a press of Enter in
// this frame, the line moves into `submitted` (empty or not) and the field
// gets the focus back in the next frame.
void menu_prompt_line(UiContext& context, std::string_view label, ImGuiID field_id, std::string& line,
                      std::optional<std::string>& submitted);

// Presses of Down or Up in this frame's input move the keyboard focus to the
// nearest focusable widget below or above at the end of the frame; Down
// wins when both were pressed. Call before the widgets are drawn.
void arrow_keys_move_focus(UiContext& context);

}  // namespace varlo::ui
