#pragma once

// Small worlds for the visibility and snapshot suites, and the real duel map
// that the equivalence suites compare fast paths on (duel_map_world).

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "world/brush.hpp"
#include "world/bsp_tree.hpp"
#include "world/world.hpp"

namespace varlo::test {

World world_of(std::vector<Brush> brushes, std::optional<BspTree> tree = std::nullopt);

// Two rooms whose clusters cannot see each other, cluster 0 at x >= 0 and
// cluster 1 at x < 0, y >= 0, and a third cluster at x < 0, y < 0 that both
// see and that sees both.
BspTree two_rooms_tree();

// The pk3 of the fetched free game data that holds pul1duel-oa: a suite
// skips when testing::game_pk3 does not find it.
inline constexpr const char* duel_map_pk3 = "pak6-patch088.pk3";

// pul1duel-oa read from that pk3, or why it could not be read or loaded.
std::expected<World, std::string> duel_map_world();

}  // namespace varlo::test
