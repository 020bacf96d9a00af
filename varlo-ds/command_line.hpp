#pragma once

#include <span>
#include <string>

namespace varlo {

// The program's arguments (after its own path) as one console text: an
// argument beginning with '+', or with '-' and an ASCII letter, starts a
// command (without that first character); every other argument is a word of
// the command before it, quoted when it would split, and dropped while the
// text is still empty. Commands are joined with "; ".
std::string command_line_text(std::span<const std::string> arguments);

}  // namespace varlo
