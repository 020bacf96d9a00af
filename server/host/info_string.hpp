#pragma once

// The info string the server answers queries with. Entry points:
// strip_info_text, build_info_string, update_info_string. No network.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo {

inline constexpr std::size_t max_info_string_bytes = 560;
inline constexpr std::size_t max_info_name_chars = 64;

// Drops what would break the backslash-separated syntax or a terminal:
// code points below 32, the backslash, and 127 to 159.
std::string strip_info_text(std::string_view text);

// The twelve pairs the server browser reads, in their fixed order, cleaned
// and cut to at most 560 bytes on a character boundary.
std::string build_info_string(const Host& host, const GameState& game, const Console& console);

// Rebuilds the info string and hands it to the socket's "getinfo" answers.
void update_info_string(Host& host, const GameState& game, const Console& console);

}  // namespace varlo
