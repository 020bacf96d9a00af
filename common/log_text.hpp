#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varlo {

// The launcher reads the server's output line by line and picks out status
// lines by their start, and an operator reads it in a terminal: text a
// client chose must not be able to end a line, start a fake one or carry
// terminal escape sequences. Every log line that quotes client text passes
// that text through here.
inline constexpr std::size_t max_logged_client_chars = 200;

// Control characters (below U+0020 and U+007F to U+009F) and backslashes
// become "\xNN" and "\\", white space at the very start becomes "\xNN" or
// "\uNNNN" (a line that begins with a name cannot pass for an indented
// status line), malformed UTF-8 becomes U+FFFD, and of the source text only
// the first max_chars characters are kept, "..." marking the cut.
std::string log_safe_text(std::string_view text, std::size_t max_chars = max_logged_client_chars);

}  // namespace varlo
