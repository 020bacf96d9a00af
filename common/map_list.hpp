#pragma once

#include <string>
#include <vector>

#include "common/game_files.hpp"

namespace varlo {

// The names of the maps that the game files hold ("maps/{}.bsp"), lower-case,
// in byte order, each once.
std::vector<std::string> list_maps(const GameFiles& files);

}  // namespace varlo
