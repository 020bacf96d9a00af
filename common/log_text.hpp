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

// A whole console line made harmless for a terminal by the same rules, whole
// and with its leading white space as it is: control characters and
// backslashes escaped, malformed UTF-8 as U+FFFD. The client writes its
// console lines to standard output through this (they quote server texts:
// reasons, prints, chat, names), while its console window shows them as
// they came.
std::string terminal_safe_line(std::string_view text);

}  // namespace varlo
