#pragma once

// UTF-8 text from the system made safe for the program: invalid sequences
// become U+FFFD, and typed text also loses its control characters (below
// U+0020 and U+007F to U+009F; Backspace, Enter, Tab and Escape arrive as
// key events instead). Entry points: valid_utf8, printable_typed_text.

#include <string>
#include <string_view>

namespace varlo {

std::string valid_utf8(std::string_view bytes);

std::string printable_typed_text(std::string_view bytes);

}  // namespace varlo
