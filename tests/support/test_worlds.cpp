#include "tests/support/test_worlds.hpp"

namespace varlo::test {

World world_of(std::vector<Brush> brushes, std::optional<BspTree> tree) {
    World world = *World::build("arena", std::move(brushes), {}, {}, {}, {});
    world.tree = std::move(tree);
    return world;
}

BspTree two_rooms_tree() {
    BspTree tree;
    tree.planes = {Plane{{1, 0, 0}, 0}, Plane{{0, 1, 0}, 0}};
    tree.nodes = {BspNode{0, {-1, 1}}, BspNode{1, {-2, -3}}};
    tree.leaf_clusters = {0, 1, 2};
    tree.row_size = 1;
    tree.visibility_rows = {0b101, 0b110, 0b111};
    return tree;
}

}  // namespace varlo::test
