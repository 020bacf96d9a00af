#pragma once

// The brush tree's items around the latest short sweeps, remembered per
// thread for the cells of the map they were in: a movement step sweeps the
// player's box several times within a few units, and so do the steps after
// it, so the tree is walked once for a region around a cell and the
// following sweeps inside that region only test the few items listed for
// it. A server's players each keep their own cells' regions, asked for in
// turn. The items a sweep's box overlaps
// are those of the region's list it overlaps, in the same order, so the walk
// yields exactly what the tree's own walk yields.
//
// Entry point: visit_near_sweep_brushes.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "world/brush_box_tree.hpp"

namespace varlo {

namespace near_items_detail {

// Past this many items a region's list is no faster than the tree.
inline constexpr std::size_t most_near_items = 64;

// Regions are kept for the cell of this size their sweeps' lower corner lies
// in: a player crosses one every dozen steps or so.
inline constexpr float region_cell_size = 32;

// The items of one region, in the tree's order, four to a block.
struct NearItems {
    std::uint64_t build_number = 0;  // 0: nothing listed
    brush_box_tree_detail::SweepBox region;
    // False where the region holds too many items to list: sweeps in it walk
    // the tree.
    bool listed = false;
    std::array<BrushBoxTree::LeafBlock, most_near_items / 4> blocks;
    std::size_t block_count = 0;
};

// A cell of the map, one region_cell_size on a side.
struct RegionCell {
    std::array<std::int32_t, 3> index{};
    bool operator==(const RegionCell&) const = default;
};

// Two regions per set of cells: a cell's box sizes (standing, crouched,
// stepping up) seldom need more, nor do two players whose cells share a set.
struct NearItemsSet {
    std::array<NearItems, 2> ways;
    std::size_t newest = 0;  // the way met or listed last
    // The latest cell of this set that a sweep found no region for: a region
    // is listed for the second sweep in a row that needs one there, as a
    // movement step's sweeps do, so that sweeps scattered over the map do
    // not list one each.
    std::uint64_t missed_build_number = 0;
    RegionCell missed_cell;
};

// Room for the cells of a full server's players, each asking every step.
inline constexpr std::size_t near_items_sets = 128;

struct NearItemsCache {
    std::array<NearItemsSet, near_items_sets> sets;
};

// This thread's regions, made at its first short sweep.
inline thread_local std::unique_ptr<NearItemsCache> near_items_cache;

inline bool holds(const brush_box_tree_detail::SweepBox& region, const brush_box_tree_detail::SweepBox& box) {
    return region.lower.x <= box.lower.x && region.lower.y <= box.lower.y && region.lower.z <= box.lower.z &&
           region.upper.x >= box.upper.x && region.upper.y >= box.upper.y && region.upper.z >= box.upper.z;
}

// The cell of the box's lower corner; none for a box far outside any map
// (or not a number), which is walked.
[[gnu::always_inline]] inline std::optional<RegionCell> region_cell(const brush_box_tree_detail::SweepBox& box) {
    constexpr float reach = 1 << 24;
    RegionCell cell;
    const std::array<float, 3> lower{box.lower.x, box.lower.y, box.lower.z};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const float at = lower[axis] * (1 / region_cell_size);
        if (!(at > -reach && at < reach)) return std::nullopt;
        cell.index[axis] = static_cast<std::int32_t>(std::floor(at));
    }
    return cell;
}

[[gnu::always_inline]] inline NearItemsSet& set_of(NearItemsCache& cache, std::uint64_t build_number,
                                                   const RegionCell& cell) {
    std::uint64_t hash = build_number * 0x9e3779b97f4a7c15ull;
    for (const std::int32_t i : cell.index) hash = (hash ^ static_cast<std::uint32_t>(i)) * 0xff51afd7ed558ccdull;
    return cache.sets[static_cast<std::size_t>((hash ^ (hash >> 31)) % near_items_sets)];
}

// The region listed for a sweep box of the cell: every box of the cell as
// large as this one, or a little larger, lies in it.
brush_box_tree_detail::SweepBox region_for(const brush_box_tree_detail::SweepBox& box, const RegionCell& cell);

// near_items where no region of the box's set holds the box.
const NearItems* near_items_anew(const BrushBoxTree& tree, std::uint64_t build_number,
                                 const brush_box_tree_detail::SweepBox& box, const RegionCell& cell);

// This thread's listed items for a region holding the short sweep's box;
// none when no listed region holds it.
[[gnu::always_inline]] inline const NearItems* near_items(const BrushBoxTree& tree, std::uint64_t build_number,
                                                          const brush_box_tree_detail::SweepBox& box) {
    const std::optional<RegionCell> cell = region_cell(box);
    if (!cell) return nullptr;
    if (NearItemsCache* cache = near_items_cache.get()) {
        NearItemsSet& set = set_of(*cache, build_number, *cell);
        for (std::size_t way = 0; way < set.ways.size(); ++way) {
            const NearItems& near = set.ways[way];
            if (near.build_number == build_number && holds(near.region, box)) {
                set.newest = way;
                return near.listed ? &near : nullptr;
            }
        }
    }
    return near_items_anew(tree, build_number, box, *cell);
}

}  // namespace near_items_detail

// For a short sweep of the World with this build number (not 0), calls
// visit(brush index) for what visit_sweep_brushes(tree, sweep, visit) yields,
// in the same order, stopping when visit returns false; for long sweeps and
// trees of one leaf calls walk_tree() instead.
template <typename Visit, typename WalkTree>
void visit_near_sweep_brushes(const BrushBoxTree& tree, std::uint64_t build_number, const SweepQuery& sweep,
                              Visit&& visit, WalkTree&& walk_tree) {
    using namespace brush_box_tree_detail;
    if (tree.wide.empty()) {
        walk_tree();
        return;
    }
    const SweepBox box = sweep_box(tree, sweep);
    if (box.long_sweep) {
        walk_tree();
        return;
    }
    for (const std::uint32_t b : tree.always) {
        if (!visit(b)) return;
    }
    const near_items_detail::NearItems* near = near_items_detail::near_items(tree, build_number, box);
    // The short walk of visit_sweep_brushes, with the box already found.
    if (!near) {
        visit_overlapping(tree, box, visit);
        return;
    }
    for (std::size_t i = 0; i < near->block_count; ++i) {
        const BrushBoxTree::LeafBlock& block = near->blocks[i];
        for (std::uint32_t mask = overlapping_lanes(box, block); mask != 0; mask &= mask - 1) {
            if (!visit(block.brush[std::countr_zero(mask)])) return;
        }
    }
}

}  // namespace varlo
