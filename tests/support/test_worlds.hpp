#pragma once

// Small worlds for the visibility and snapshot suites.

#include <optional>
#include <utility>
#include <vector>

#include "world/brush.hpp"
#include "world/bsp_tree.hpp"
#include "world/world.hpp"

namespace varlo::test {

inline World world_of(std::vector<Brush> brushes, std::optional<BspTree> tree = std::nullopt) {
    World world = *World::build("arena", std::move(brushes), {}, {}, {}, {});
    world.tree = std::move(tree);
    return world;
}

// Two rooms whose clusters cannot see each other, cluster 0 at x >= 0 and
// cluster 1 at x < 0, y >= 0, and a third cluster at x < 0, y < 0 that both
// see and that sees both.
inline BspTree two_rooms_tree() {
    BspTree tree;
    tree.planes = {Plane{{1, 0, 0}, 0}, Plane{{0, 1, 0}, 0}};
    tree.nodes = {BspNode{0, {-1, 1}}, BspNode{1, {-2, -3}}};
    tree.leaf_clusters = {0, 1, 2};
    tree.row_size = 1;
    tree.visibility_rows = {0b101, 0b110, 0b111};
    return tree;
}

}  // namespace varlo::test
