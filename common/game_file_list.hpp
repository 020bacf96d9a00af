#pragma once

// Which game files one folder of the game files holds, for readers that take
// every file of a kind (the shader scripts): list_game_files.

#include <string>
#include <string_view>
#include <vector>

#include "common/game_files.hpp"

namespace varlo {

// The lower-cased game paths "{folder}/{name}" of the files directly in the
// folder (not in folders below it) whose lower-cased name ends with the
// suffix, over every source, each once, in byte order. `folder` and `suffix`
// are lower-case ("scripts", ".shader"); a player's folder may spell the
// folder in any letter case, as the lookup accepts.
std::vector<std::string> list_game_files(const GameFiles& files, std::string_view folder, std::string_view suffix);

}  // namespace varlo
