#pragma once

// Colours the player types into cvars: the text trimmed of white space,
// any leading '#' characters and then any leading "0x" (as often as it
// repeats) skipped, what is left exactly six bytes read as one unsigned
// hexadecimal number "rrggbb" (a leading '+' is taken, leaving five
// digits), red, green and blue from 0 to 1. Any other text (a word, five or
// seven digits) is no colour, and the caller keeps its own default.
// Entry point: parse_hex_colour.

#include <array>
#include <optional>
#include <string_view>

namespace varlo {

std::optional<std::array<float, 3>> parse_hex_colour(std::string_view text);

}  // namespace varlo
