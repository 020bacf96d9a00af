#pragma once

#include <string_view>
#include <vector>

#include "common/console.hpp"

namespace varlo {

// Splits console text into commands: ';' and line feeds end a command,
// double quotes group, "//" outside quotes comments out the rest of the line,
// Unicode white space separates words. There is no escape character.
std::vector<CommandWords> tokenize_commands(std::string_view text);

}  // namespace varlo
