#pragma once

// Colours the player types into cvars: six hexadecimal digits "rrggbb",
// any leading '#' characters skipped, read as red, green and blue from 0
// to 1. Any other text (a word, five or seven digits, blanks) is no colour,
// and the caller keeps its own default. Entry point: parse_hex_colour.

#include <array>
#include <optional>
#include <string_view>

namespace varlo {

std::optional<std::array<float, 3>> parse_hex_colour(std::string_view text);

}  // namespace varlo
