#pragma once

// The few widgets the settings screen and its configs and binds sections
// draw beyond the facade's label, button, text field, hint field and hover
// text: a button that can be disabled, black text on white for what the
// search or a warning marks, and the width a button of some text takes.
// Each records itself for the widget recorder under the text it shows.
// Entry points: enabled_button, marked_label, button_width, secondary_grey.

#include <imgui.h>

#include <string>
#include <string_view>

#include "ui/toolkit.hpp"

namespace varlo {

// Secondary texts: hints, help, empty lists.
inline constexpr ImU32 secondary_grey = IM_COL32(140, 140, 140, 255);

// A button that only answers clicks while enabled; drawn dimmed otherwise.
bool enabled_button(ui::UiContext& context, std::string_view text, bool enabled);

// The text in black on a white background.
void marked_label(ui::UiContext& context, std::string_view text);

// A button's width for its text: the text plus the frame padding.
float button_width(std::string_view text);

}  // namespace varlo
