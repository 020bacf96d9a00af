#include "world/world.hpp"

#include <atomic>
#include <utility>

namespace varlo {

std::expected<World, MapError> World::build(std::string name, std::vector<Brush> brushes, std::vector<Spawn> spawns,
                                            std::vector<Surface> surfaces,
                                            std::vector<std::vector<std::uint8_t>> lightmaps,
                                            std::vector<JumpPad> jump_pads, std::uint64_t most_grid_entries) {
    std::expected<BrushGrid, MapError> grid = build_brush_grid(brushes, most_grid_entries);
    if (!grid) return std::unexpected(std::move(grid.error()));
    World world;
    world.name = std::move(name);
    world.brushes = std::move(brushes);
    world.spawns = std::move(spawns);
    world.surfaces = std::move(surfaces);
    world.lightmaps = std::move(lightmaps);
    world.jump_pads = std::move(jump_pads);
    world.grid = std::move(*grid);
    world.box_tree = build_brush_box_tree(world.brushes);
    static std::atomic<std::uint64_t> builds{0};
    world.build_number = ++builds;
    return world;
}

}  // namespace varlo
