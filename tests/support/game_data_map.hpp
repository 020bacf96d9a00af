#pragma once

// The maps of the fetched free game data (see test_data.hpp): the names a
// pk3 holds and one map's bytes, read straight from the pk3.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_files.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::testing {

// None when the pk3 is missing or does not hold maps/<map_name>.bsp.
// The names of the pk3's maps, for suites run once per map; the one name
// "(no game data)" when the pk3 is missing, so that the suite's one test
// skips instead of the suite vanishing.
std::vector<std::string> game_data_map_names(std::string_view pk3_name);

// A map's name as a test's name: letters and digits kept, the rest "_".
std::string map_test_name(std::string_view map_name);

std::optional<std::vector<std::uint8_t>> game_data_map_bytes(std::string_view pk3_name, std::string_view map_name);

// Both pk3s of the fetched data as the game would look them up (the patch
// before pak0); no sources when they are missing.
GameFiles free_game_files();

}  // namespace varlo::testing
