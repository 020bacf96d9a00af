#include "world/world.hpp"

#include <atomic>
#include <optional>
#include <utility>

namespace varlo {

std::expected<World, MapError> World::build(std::string name, std::vector<Brush> brushes, std::vector<Spawn> spawns,
                                            std::vector<Surface> surfaces,
                                            std::vector<std::vector<std::uint8_t>> lightmaps,
                                            std::vector<JumpPad> jump_pads, std::uint64_t most_grid_entries) {
    LoadWorkers caller_only(0);
    return build(std::move(name), std::move(brushes), std::move(spawns), std::move(surfaces), std::move(lightmaps),
                 std::move(jump_pads), most_grid_entries, caller_only);
}

std::expected<World, MapError> World::build(std::string name, std::vector<Brush> brushes, std::vector<Spawn> spawns,
                                            std::vector<Surface> surfaces,
                                            std::vector<std::vector<std::uint8_t>> lightmaps,
                                            std::vector<JumpPad> jump_pads, std::uint64_t most_grid_entries,
                                            LoadWorkers& workers) {
    // The grid and the tree read the brushes alone, so they are built at
    // once; a refused grid throws the tree away.
    std::optional<std::expected<BrushGrid, MapError>> grid;
    BrushBoxTree box_tree;
    workers.run(2, [&](std::size_t part) {
        if (part == 0) {
            grid = build_brush_grid(brushes, most_grid_entries);
        } else {
            box_tree = build_brush_box_tree(brushes, workers);
        }
    });
    if (!*grid) return std::unexpected(std::move(grid->error()));
    World world;
    world.name = std::move(name);
    world.brushes = std::move(brushes);
    world.spawns = std::move(spawns);
    world.surfaces = std::move(surfaces);
    world.lightmaps = std::move(lightmaps);
    world.jump_pads = std::move(jump_pads);
    world.grid = std::move(**grid);
    world.box_tree = std::move(box_tree);
    static std::atomic<std::uint64_t> builds{0};
    world.build_number = ++builds;
    return world;
}

}  // namespace varlo
