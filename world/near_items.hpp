#pragma once

// The brush tree's items around the latest short sweeps, remembered per
// thread: a movement step sweeps the player's box several times within a few
// units, and so do the steps after it, so the tree is walked once for a
// region around the first sweep and the following ones inside that region
// only test the few items listed for it. The items a sweep's box overlaps
// are those of the region's list it overlaps, in the same order, so the walk
// yields exactly what the tree's own walk yields.
//
// Entry point: visit_near_sweep_brushes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "world/brush_box_tree.hpp"

namespace varlo {

namespace near_items_detail {

// Past this many items a region's list is no faster than the tree.
inline constexpr std::size_t most_near_items = 64;

// The items of one region, in the tree's order, four to a block.
struct NearItems {
    std::uint64_t build_number = 0;  // 0: nothing remembered
    brush_box_tree_detail::SweepBox region;
    // False where the region holds too many items to list: sweeps in it walk
    // the tree.
    bool listed = false;
    std::array<BrushBoxTree::LeafBlock, most_near_items / 4> blocks;
    std::size_t block_count = 0;
    // The latest sweep's box that no region held.
    std::uint64_t last_build_number = 0;
    brush_box_tree_detail::SweepBox last_box;
};

// This thread's items.
inline thread_local NearItems near_items_memo;

inline bool holds(const brush_box_tree_detail::SweepBox& region, const brush_box_tree_detail::SweepBox& box) {
    return region.lower.x <= box.lower.x && region.lower.y <= box.lower.y && region.lower.z <= box.lower.z &&
           region.upper.x >= box.upper.x && region.upper.y >= box.upper.y && region.upper.z >= box.upper.z;
}

// near_items where the remembered region does not hold the box.
const NearItems* near_items_anew(const BrushBoxTree& tree, std::uint64_t build_number,
                                 const brush_box_tree_detail::SweepBox& box);

// This thread's listed items for a region holding the short sweep's box. A
// new region is listed only for a sweep close to the one before it (as a
// movement step's are), so that sweeps scattered over the map do not list a
// region each; none when no listed region holds the box.
[[gnu::always_inline]] inline const NearItems* near_items(const BrushBoxTree& tree, std::uint64_t build_number,
                                                          const brush_box_tree_detail::SweepBox& box) {
    NearItems& near = near_items_memo;
    if (near.build_number == build_number && holds(near.region, box)) return near.listed ? &near : nullptr;
    return near_items_anew(tree, build_number, box);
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
