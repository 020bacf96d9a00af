#pragma once

// The bytes of a real duel map from the fetched free game data (see
// tests/support/test_data.hpp), read once per benchmark program.

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/game_data_map.hpp"

namespace varlo::bench {

inline constexpr const char* duel_map_pk3 = "pak6-patch088.pk3";
inline constexpr const char* duel_map_name = "pul1duel-oa";

// None when the data is missing; benchmarks then skip with
// testing::missing_game_data(duel_map_pk3).
inline const std::optional<std::vector<std::uint8_t>>& duel_map_bytes() {
    static const std::optional<std::vector<std::uint8_t>> bytes =
        testing::game_data_map_bytes(duel_map_pk3, duel_map_name);
    return bytes;
}

}  // namespace varlo::bench
