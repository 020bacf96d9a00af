/*
 * Turns a message line into its drawn text and colour; the text is tested for emptiness before the
 * prefix is added, so an error without text shows no bare "error: ".
 */
#include "varlo-launcher/window/message_line_view.hpp"

#include <fmt/format.h>

#include "ui/widget_recorder.hpp"

namespace varlo {

std::string message_line_text(const MessageLine& line) {
    if (line.text.empty()) return {};
    return line.is_error ? fmt::format("error: {}", line.text) : line.text;
}

ImU32 message_line_colour(const MessageLine& line) {
    return line.is_error ? message_error_colour : message_text_colour;
}

void draw_message_line(ui::UiContext& context, const MessageLine& line) {
    if (line.text.empty()) return;
    ui::label(context, message_line_text(line), message_line_colour(line));
}

}  // namespace varlo
