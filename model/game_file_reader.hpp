#pragma once

// The one road by which model code reads game files: a callable that takes a
// game path (UTF-8, relative to the game's file tree, any letter case) and
// gives the whole file, or nothing when no source has it or it cannot be
// read. Skin files name texture paths from outside, so every read of the
// model code goes through here, and the reader over GameFiles refuses paths
// that leave the tree (absolute, "..", NUL) as read_game_file does.
// Entry points: GameFileReader, game_file_reader.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/game_files.hpp"

namespace varlo {

using GameFileReader = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;

// A reader over the given game files, which must outlive it; it keeps
// nothing of the paths it is called with.
GameFileReader game_file_reader(GameFiles& files);

}  // namespace varlo
