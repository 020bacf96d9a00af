#pragma once

// A real duel map from the fetched free game data (see
// tests/support/test_data.hpp): its bytes, read once per benchmark program,
// and the world loaded from them for a benchmark that skips without it.

#include <cstdint>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/support/game_data_map.hpp"
#include "world/bsp.hpp"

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

// The map loaded; none, with the benchmark skipped and told why, when the
// data is missing or the map does not load.
inline std::optional<World> duel_map_world(benchmark::State& state) {
    const auto& bytes = duel_map_bytes();
    if (!bytes) {
        state.SkipWithError(testing::missing_game_data(duel_map_pk3).c_str());
        return std::nullopt;
    }
    auto world = load_bsp(duel_map_name, *bytes);
    if (!world) {
        state.SkipWithError("the duel map does not load");
        return std::nullopt;
    }
    return std::move(*world);
}

}  // namespace varlo::bench
