#pragma once

// The message line under the prompt of both launcher windows, drawn as a
// plain label of the terminal font, never revealed: "error: {}" in white
// for an error, else the text in grey (140, 140, 140); an empty text draws
// nothing. Entry points: message_line_text, message_line_colour,
// draw_message_line.

#include <imgui.h>

#include <string>

#include "ui/toolkit.hpp"
#include "varlo-launcher/message_line.hpp"

namespace varlo {

inline constexpr ImU32 message_error_colour = IM_COL32(255, 255, 255, 255);
inline constexpr ImU32 message_text_colour = IM_COL32(140, 140, 140, 255);

// The text as drawn: empty when nothing is drawn.
std::string message_line_text(const MessageLine& line);
ImU32 message_line_colour(const MessageLine& line);

void draw_message_line(ui::UiContext& context, const MessageLine& line);

}  // namespace varlo
