#pragma once

// The console's word rules, both ways: tokenize_commands splits text into
// commands and words, quoted_word writes one word so it reads back as one.
// Pure functions.

#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"

namespace varlo {

// Splits console text into commands: ';' and line feeds end a command,
// double quotes group, "//" outside quotes comments out the rest of the line,
// Unicode white space separates words. There is no escape character.
std::vector<CommandWords> tokenize_commands(std::string_view text);

// A word written into console text so that it stays one word: in double
// quotes when it holds white space, ';' or "//", else as it is. Quotes inside
// the word are left alone.
std::string quoted_word(std::string_view word);

// The text with every '"' taken out, for a value written between quotes in a
// config line: a quote inside would end it early when the line is run.
std::string without_double_quotes(std::string_view text);

// The words from `first` on joined with single blanks, as `echo` prints them
// and `alias` stores them.
std::string join_words(const CommandWords& words, std::size_t first);

}  // namespace varlo
