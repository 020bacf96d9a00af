#pragma once

// The `--info` listing the launcher reads: every cvar, game mode and map as
// one quoted record a line. Entry points: info_listing, quote_for_print.
// Pure: it prints nothing itself.

#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "common/game_files.hpp"

namespace varlo {

// The text in double quotes with every double quote inside turned into an
// apostrophe, so that it always reads back as one word.
std::string quote_for_print(std::string_view text);

// The `--info` listing, one record a line without its line feed: every
// registered cvar by name ("cvar" name default help), every game mode with
// the values it sets, the built-in map, then every map of the game files.
std::vector<std::string> info_listing(const Console& console, const GameFiles& files);

}  // namespace varlo
