/*
 * Wraps read_game_file in a callable that holds files by reference.
 */
#include "model/game_file_reader.hpp"

namespace varlo {

GameFileReader game_file_reader(GameFiles& files) {
    return [&files](std::string_view path) { return read_game_file(files, path); };
}

}  // namespace varlo
