#include "tests/support/test_worlds.hpp"

#include "tests/support/game_data_map.hpp"
#include "world/bsp.hpp"
#include "world/map_error.hpp"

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

std::expected<World, std::string> duel_map_world() {
    const std::optional<std::vector<std::uint8_t>> bytes = testing::game_data_map_bytes(duel_map_pk3, "pul1duel-oa");
    if (!bytes) return std::unexpected(std::string("pul1duel-oa is not in ") + duel_map_pk3);
    std::expected<World, MapError> world = load_bsp("pul1duel-oa", *bytes);
    if (!world) return std::unexpected(map_error_text(world.error()));
    return std::move(*world);
}

}  // namespace varlo::test
