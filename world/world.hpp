#pragma once

// One loaded map, whatever it came from (a map file or the built-in square):
// collision brushes and their grid, spawns, jump pads, surfaces, lightmaps and
// the BSP tree. World::build checks and files them, World::trace sweeps a box
// through them; afterwards it is read-only.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "world/brush.hpp"
#include "world/brush_box_tree.hpp"
#include "world/bsp_tree.hpp"
#include "world/grid.hpp"
#include "world/load_workers.hpp"
#include "world/map_error.hpp"
#include "world/surface.hpp"
#include "world/trace.hpp"
#include "world/vec.hpp"

namespace varlo {

struct Spawn {
    Vec3 origin;
    float yaw = 0;  // degrees
};

struct JumpPad {
    std::vector<Brush> brushes;
    Vec3 centre;  // middle of the pad's model bounds
    Vec3 target;  // where the pad throws players towards
};

// One loaded map. Read-only once built (apart from the once-computed faces of
// its brushes), so several threads may read it at once.
struct World {
    std::string name;
    std::vector<Brush> brushes;
    std::vector<Spawn> spawns;
    std::vector<Surface> surfaces;
    std::vector<std::vector<std::uint8_t>> lightmaps;  // pages of lightmap_page_bytes
    std::vector<JumpPad> jump_pads;
    BrushGrid grid;
    // Narrows the grid's candidates in three dimensions; traces give exactly
    // what the grid walk alone gives.
    BrushBoxTree box_tree;
    std::optional<BspTree> tree;  // only for maps read from a file
    // Different for every World::build, 0 for a World made otherwise: memos
    // of traces tell worlds apart by it, never by where they lie in memory.
    std::uint64_t build_number = 0;

    // Takes the lists and files the brushes into the grid; the tree is left
    // absent. Refused as TooLarge when the grid would hold more than
    // `most_grid_entries` entries.
    static std::expected<World, MapError> build(std::string name, std::vector<Brush> brushes,
                                                std::vector<Spawn> spawns, std::vector<Surface> surfaces,
                                                std::vector<std::vector<std::uint8_t>> lightmaps,
                                                std::vector<JumpPad> jump_pads,
                                                std::uint64_t most_grid_entries = unlimited_grid_entries);
    // The same, with the grid and the brush tree built over the helpers.
    static std::expected<World, MapError> build(std::string name, std::vector<Brush> brushes,
                                                std::vector<Spawn> spawns, std::vector<Surface> surfaces,
                                                std::vector<std::vector<std::uint8_t>> lightmaps,
                                                std::vector<JumpPad> jump_pads, std::uint64_t most_grid_entries,
                                                LoadWorkers& workers);

    // Sweeps the box [mins, maxs] from start to end through every brush.
    // Allocates nothing.
    TraceResult trace(const Vec3& start, const Vec3& end, const Vec3& mins, const Vec3& maxs) const;

    // Whether anything stops that sweep short: trace(...).fraction < 1,
    // without finding what is met first. Allocates nothing.
    bool blocked(const Vec3& start, const Vec3& end, const Vec3& mins, const Vec3& maxs) const;
};

}  // namespace varlo
