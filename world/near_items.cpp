#include "world/near_items.hpp"

#include <algorithm>

namespace varlo::near_items_detail {

namespace {

using brush_box_tree_detail::SweepBox;

// Beyond the cell's far side, a region reaches this much farther than the
// box that listed it: a step's sweeps differ by a step up (18 units) and a
// move or so.
constexpr float size_allowance = 24;
// Below the cell's near side, for the rounding of its index.
constexpr float rounding_allowance = 1;

void list_region(const BrushBoxTree& tree, NearItems& near) {
    near.block_count = 0;
    std::size_t count = 0;
    brush_box_tree_detail::visit_overlapping_lanes(
        tree, near.region, [&](const BrushBoxTree::LeafBlock& leaf, int lane) {
            if (count == most_near_items) return false;
            if (count % 4 == 0) near.blocks[near.block_count++] = {};
            BrushBoxTree::LeafBlock& block = near.blocks[near.block_count - 1];
            const auto to = static_cast<int>(count % 4);
            brush_box_tree_detail::set_lane_box(block, to, brush_box_tree_detail::lane_lower(leaf, lane),
                                                brush_box_tree_detail::lane_upper(leaf, lane));
            block.brush[to] = leaf.brush[lane];
            ++count;
            return true;
        });
    near.listed = count < most_near_items;
}

}  // namespace

SweepBox region_for(const SweepBox& box, const RegionCell& cell) {
    const Vec3 cell_lower{static_cast<float>(cell.index[0]) * region_cell_size,
                          static_cast<float>(cell.index[1]) * region_cell_size,
                          static_cast<float>(cell.index[2]) * region_cell_size};
    const Vec3 size = box.upper - box.lower;
    const float far = region_cell_size + rounding_allowance + size_allowance;
    SweepBox region = box;
    region.lower = cell_lower - Vec3{rounding_allowance, rounding_allowance, rounding_allowance};
    region.upper = cell_lower + size + Vec3{far, far, far};
    // The box itself always lies in its region, whatever the rounding did.
    region.lower = {std::min(region.lower.x, box.lower.x), std::min(region.lower.y, box.lower.y),
                    std::min(region.lower.z, box.lower.z)};
    region.upper = {std::max(region.upper.x, box.upper.x), std::max(region.upper.y, box.upper.y),
                    std::max(region.upper.z, box.upper.z)};
    return region;
}

const NearItems* near_items_anew(const BrushBoxTree& tree, std::uint64_t build_number, const SweepBox& box,
                                 const RegionCell& cell) {
    if (!near_items_cache) near_items_cache = std::make_unique<NearItemsCache>();
    NearItemsSet& set = set_of(*near_items_cache, build_number, cell);
    const bool follows = set.missed_build_number == build_number && set.missed_cell == cell;
    set.missed_build_number = build_number;
    set.missed_cell = cell;
    if (!follows) return nullptr;
    set.missed_build_number = 0;
    set.newest = 1 - set.newest;
    NearItems& near = set.ways[set.newest];
    near.build_number = build_number;
    near.region = region_for(box, cell);
    list_region(tree, near);
    return near.listed ? &near : nullptr;
}

}  // namespace varlo::near_items_detail
