#include "world/near_items.hpp"

namespace varlo::near_items_detail {

namespace {

using brush_box_tree_detail::SweepBox;

// A region this much larger than the first sweep's box on every side holds
// the other sweeps of a movement step (a step up is 22 units at most) and
// those of the steps after it until the player has moved a few dozen units.
constexpr float region_growth = 32;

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

const NearItems* near_items_anew(const BrushBoxTree& tree, std::uint64_t build_number, const SweepBox& box) {
    NearItems& near = near_items_memo;
    const auto grown = [](const SweepBox& from) {
        SweepBox region = from;
        region.lower = from.lower - Vec3{region_growth, region_growth, region_growth};
        region.upper = from.upper + Vec3{region_growth, region_growth, region_growth};
        return region;
    };
    const bool follows = near.last_build_number == build_number && holds(grown(near.last_box), box);
    near.last_build_number = build_number;
    near.last_box = box;
    if (!follows) return nullptr;
    near.build_number = build_number;
    near.region = grown(box);
    list_region(tree, near);
    return near.listed ? &near : nullptr;
}

}  // namespace varlo::near_items_detail
