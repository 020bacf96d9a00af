#pragma once

// The system clipboard as UTF-8 text, over SDL (a window must exist).
// Reading gives none when the clipboard holds no text; ill-formed UTF-8 from
// another program comes back with U+FFFD in its place. SDL cannot hold an
// empty string: an empty text reads back as none.
// Entry points: set_clipboard_text, get_clipboard_text.

#include <optional>
#include <string>

namespace varlo {

// True when the clipboard now holds the text.
bool set_clipboard_text(const std::string& text);

std::optional<std::string> get_clipboard_text();

}  // namespace varlo
