#pragma once

// The program's command line turned into console text, the same text an
// operator would type. Entry point: command_line_text. Pure.

#include <span>
#include <string>

namespace varlo {

// The program's arguments (after its own path) as one console text: an
// argument beginning with '+', or with '-' and an ASCII letter, starts a
// command (without that first character); every other argument is a word of
// the command before it, quoted when it would split or is empty, and dropped
// while the text is still empty. Commands are joined with "; ".
std::string command_line_text(std::span<const std::string> arguments);

}  // namespace varlo
