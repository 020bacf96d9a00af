#pragma once

// Small worlds for the visibility and snapshot suites.

#include <optional>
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

}  // namespace varlo::test
