#include "common/command_line.hpp"

#include "common/tokenizer.hpp"

namespace varlo {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool starts_command(const std::string& argument) {
    if (argument.starts_with('+')) return true;
    return argument.size() >= 2 && argument[0] == '-' && is_ascii_letter(argument[1]);
}

}  // namespace

std::string command_line_text(std::span<const std::string> arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (starts_command(argument)) {
            if (!text.empty()) text += "; ";
            text.append(argument, 1);
        } else if (!text.empty()) {
            text.push_back(' ');
            // An empty argument is a word too: `+set sv_master ""` empties
            // the setting.
            text += argument.empty() ? std::string("\"\"") : quoted_word(argument);
        }
    }
    return text;
}

}  // namespace varlo
