#pragma once

// The bytes of one map of the fetched free game data (see test_data.hpp),
// read straight from its pk3.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tests/support/test_data.hpp"

namespace varlo::testing {

// None when the pk3 is missing or does not hold maps/<map_name>.bsp.
std::optional<std::vector<std::uint8_t>> game_data_map_bytes(std::string_view pk3_name, std::string_view map_name);

}  // namespace varlo::testing
