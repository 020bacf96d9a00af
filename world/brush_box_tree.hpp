#pragma once

// A bounding-volume tree over the world's brushes that lets a sweep find the
// brushes it may meet in three dimensions instead of scanning whole grid
// columns. It only narrows: World::trace still applies the grid's own
// candidate rule and `trace_brush` to what the tree yields, so the results are
// exactly those of the grid walk.
//
// Entry points: build_brush_box_tree (once, from World::build) and
// visit_sweep_brushes (per trace).
//
// Why a brush may be left out. A brush that has all six axis-aligned planes
// among its planes can only report a hit or a start inside when the swept box
// comes within the clip distance (plus rounding) of the box those planes
// bound, at some point of the sweep. For such brushes the tree tests that
// segment against the box (with a generous margin). Other brushes are yielded
// whenever their bounds overlap the sweep's box, which is what the grid asks
// for anyway. Brushes with bounds that are not finite numbers are yielded on
// every sweep.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <span>
#include <vector>

#include "world/brush.hpp"
#include "world/float_lanes.hpp"
#include "world/load_workers.hpp"
#include "world/trace.hpp"
#include "world/vec.hpp"

namespace varlo {


struct BrushBoxTree {
    struct Node {
        Vec3 lower;
        Vec3 upper;
        // Inner node: its first child is the next node, its second child at
        // `second`. Leaf: items [first, first + count).
        std::uint32_t second_or_first = 0;
        std::uint32_t count = 0;  // 0 for an inner node
        // Every item below has the axis-plane box, so the segment test holds.
        bool segment_testable = false;
    };
    struct Item {
        Vec3 lower;
        Vec3 upper;
        std::uint32_t brush = 0;
        bool segment_testable = false;
    };

    // Two levels of the tree to a node, for short sweeps: the boxes of up to
    // four tree nodes (a node's children, an inner child replaced by its own
    // children) side by side, so that one pass tests them all and a walk
    // reads half as many nodes. Each slot is a leaf block or the next wide
    // node; slots keep the depth-first order.
    struct alignas(64) WideNode {
        FloatLanes lower_x{};
        FloatLanes lower_y{};
        FloatLanes lower_z{};
        FloatLanes upper_x{};
        FloatLanes upper_y{};
        FloatLanes upper_z{};
        // Per slot, a reference: twice a wide node's index, or twice a leaf
        // block's index plus one.
        std::uint32_t child[4]{};
        std::uint32_t used = 0;  // one bit per slot in use
    };
    // A leaf's items (at most four) side by side, in their order.
    struct alignas(64) LeafBlock {
        FloatLanes lower_x{};
        FloatLanes lower_y{};
        FloatLanes lower_z{};
        FloatLanes upper_x{};
        FloatLanes upper_y{};
        FloatLanes upper_z{};
        std::uint32_t brush[4]{};
        std::uint32_t used = 0;  // one bit per item
    };
    // Where short walks start instead of the root: cells of a grid over the
    // root's box, each with the slots of the tree, in its order, below which
    // lie all the items whose boxes reach into the cell's reach (see
    // start_cell_reach). A walk whose box lies within one cell's reach takes
    // them in place of the levels above them.
    struct StartCells {
        Vec3 origin;  // the root's lower corner
        float size = 0;
        float inverse_size = 0;
        std::int32_t count[3]{};
        // Per cell (x fastest, then y, then z): its first block times four
        // plus how many blocks it has (at most three).
        std::vector<std::uint32_t> cell_blocks;
        // Four slots to a block, as in a wide node.
        std::vector<WideNode> blocks;
    };

    std::vector<Node> nodes;  // depth first; node 0 is the root when present
    std::vector<Item> items;
    // wide[0] covers the root's children; empty while the root is a leaf,
    // which is then leaf_blocks[0].
    std::vector<WideNode> wide;
    std::vector<LeafBlock> leaf_blocks;
    // Empty while the root is a leaf.
    StartCells start;
    // Filed brushes whose bounds are not all finite: yielded on every sweep.
    std::vector<std::uint32_t> always;
    // The largest magnitude of any coordinate in the items, for the margin.
    float largest_coordinate = 0;
};

// How far past a start cell's upper corner its reach goes: a short walk
// starts at a cell when its box lies within [cell's lower corner, cell's upper
// corner + this]. Room for a player box moving a few dozen units, as every
// movement step does.
inline constexpr Vec3 start_cell_reach{64, 64, 96};
// The most slots a start cell lists: three blocks.
inline constexpr std::size_t start_cell_slots = 12;

// The same tree whether built on the caller alone or with helpers.
BrushBoxTree build_brush_box_tree(std::span<const Brush> brushes);
BrushBoxTree build_brush_box_tree(std::span<const Brush> brushes, LoadWorkers& workers);

// A sweep of the box [mins, maxs] from start to end, all finite.
struct SweepQuery {
    Vec3 start;
    Vec3 end;
    Vec3 mins;
    Vec3 maxs;
};

// Whether every coordinate of the sweep is a finite number; the tree only
// answers such sweeps.
// A float is finite when its exponent bits are not all ones: all twelve at
// once, side by side.
[[gnu::always_inline]] inline bool sweep_is_finite(const SweepQuery& sweep) {
    const FloatLanes a{sweep.start.x, sweep.start.y, sweep.start.z, sweep.end.x};
    const FloatLanes b{sweep.end.y, sweep.end.z, sweep.mins.x, sweep.mins.y};
    const FloatLanes c{sweep.mins.z, sweep.maxs.x, sweep.maxs.y, sweep.maxs.z};
    const LaneMask exponent{0x7f800000, 0x7f800000, 0x7f800000, 0x7f800000};
    const LaneMask finite = ((std::bit_cast<LaneMask>(a) & exponent) != exponent) &
                            ((std::bit_cast<LaneMask>(b) & exponent) != exponent) &
                            ((std::bit_cast<LaneMask>(c) & exponent) != exponent);
    return lane_bits(finite) == 0xfu;
}

namespace brush_box_tree_detail {

// One lane's box of a four-lane block (a wide node or a leaf block), read or
// written; writing marks the lane used.
template <typename Block>
void set_lane_box(Block& block, int lane, const Vec3& lower, const Vec3& upper) {
    block.lower_x[lane] = lower.x;
    block.lower_y[lane] = lower.y;
    block.lower_z[lane] = lower.z;
    block.upper_x[lane] = upper.x;
    block.upper_y[lane] = upper.y;
    block.upper_z[lane] = upper.z;
    block.used |= 1u << lane;
}

template <typename Block>
Vec3 lane_lower(const Block& block, int lane) {
    return {block.lower_x[lane], block.lower_y[lane], block.lower_z[lane]};
}

template <typename Block>
Vec3 lane_upper(const Block& block, int lane) {
    return {block.upper_x[lane], block.upper_y[lane], block.upper_z[lane]};
}

// Fills tree.start for a tree whose root is an inner node (from
// build_brush_box_tree).
void build_start_cells(BrushBoxTree& tree, LoadWorkers& workers);

// The sweep's box as the tree tests it: grown by the margin, in floats
// rounded outwards. Long sweeps also take the segment test.
struct SweepBox {
    Vec3 lower;
    Vec3 upper;
    bool long_sweep = false;
};

// The box and, for long sweeps, the moving point in doubles for the segment
// test.
struct PreparedSweep : SweepBox {
    double start[3]{};
    double inverse_move[3]{};  // 1 / move; unused where the move is 0
    bool still[3]{};           // no move along the axis
    double box_mins[3]{};  // the swept box's mins less the margin
    double box_maxs[3]{};  // its maxs plus the margin
};

// Sweeps moving further than this along some axis also get the segment test;
// shorter ones gain nothing from it over the box test.
inline constexpr double long_sweep_move = 48;

// Beyond the box's own size: the grid's one unit, the clip distance, and far
// more than the rounding of the float arithmetic at the sweep's scale.
[[gnu::always_inline]] inline double sweep_margin(const BrushBoxTree& tree, const SweepQuery& sweep) {
    const auto largest = [](const Vec3& v) { return std::max(std::max(std::fabs(v.x), std::fabs(v.y)), std::fabs(v.z)); };
    const double scale =
        static_cast<double>(std::max(std::max(largest(sweep.start), largest(sweep.end)),
                                     std::max(largest(sweep.mins), largest(sweep.maxs)))) +
        static_cast<double>(tree.largest_coordinate);
    return 1.0 + static_cast<double>(clip_epsilon) + 1.0 / 8 + scale * 0x1p-14;
}

// Every trace takes this, so it stays inline and fills only the box; the
// margin far exceeds the rounding to floats at this scale.
[[gnu::always_inline]] inline SweepBox sweep_box(const BrushBoxTree& tree, const SweepQuery& sweep) {
    const double margin = sweep_margin(tree, sweep);
    SweepBox box;
    double longest = 0;
    const auto axis = [&](float start, float end, float mins, float maxs, float& lower, float& upper) {
        const double s = start;
        const double e = end;
        lower = static_cast<float>(std::min(s, e) + (static_cast<double>(mins) - margin));
        upper = static_cast<float>(std::max(s, e) + (static_cast<double>(maxs) + margin));
        longest = std::max(longest, std::fabs(e - s));
    };
    axis(sweep.start.x, sweep.end.x, sweep.mins.x, sweep.maxs.x, box.lower.x, box.upper.x);
    axis(sweep.start.y, sweep.end.y, sweep.mins.y, sweep.maxs.y, box.lower.y, box.upper.y);
    axis(sweep.start.z, sweep.end.z, sweep.mins.z, sweep.maxs.z, box.lower.z, box.upper.z);
    box.long_sweep = longest > long_sweep_move;
    return box;
}

// The box and the segment test's values together.
PreparedSweep prepare_sweep(const BrushBoxTree& tree, const SweepQuery& sweep);

// All six comparisons are made and joined without branches: a walk tests
// tens of boxes per sweep, and which comparison fails first is hard to
// foretell.
inline bool overlaps(const SweepBox& q, const Vec3& lower, const Vec3& upper) {
    const bool x = (q.lower.x <= upper.x) & (q.upper.x >= lower.x);
    const bool y = (q.lower.y <= upper.y) & (q.upper.y >= lower.y);
    const bool z = (q.lower.z <= upper.z) & (q.upper.z >= lower.z);
    return x & y & z;
}

// The earliest part of the way (0 to 1) at which the moving box comes near
// the box [lower, upper], or 2 when it never does: the moving point's slab
// intervals against the box grown by the swept box and the margin. No brush
// inside can be met before it.
inline double segment_entry(const PreparedSweep& q, const Vec3& lower, const Vec3& upper) {
    constexpr double never = 2;
    const float lows[3]{lower.x, lower.y, lower.z};
    const float highs[3]{upper.x, upper.y, upper.z};
    double enter = 0;
    double leave = 1;
    for (int axis = 0; axis < 3; ++axis) {
        // Where the moving point keeps the grown box touching [lower, upper].
        const double low = static_cast<double>(lows[axis]) - q.box_maxs[axis] - q.start[axis];
        const double high = static_cast<double>(highs[axis]) - q.box_mins[axis] - q.start[axis];
        if (q.still[axis]) {
            if (low > 0 || high < 0) return never;
            continue;
        }
        double t0 = low * q.inverse_move[axis];
        double t1 = high * q.inverse_move[axis];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return never;
    }
    return enter;
}

// Where the sweep may first meet something in the box: 0 when only the box
// test applies, above 1 when it cannot meet it at all.
inline double entry_of(const PreparedSweep& q, const Vec3& lower, const Vec3& upper, bool segment_testable) {
    if (!overlaps(q, lower, upper)) return 2;
    return q.long_sweep && segment_testable ? segment_entry(q, lower, upper) : 0;
}

}  // namespace brush_box_tree_detail

namespace brush_box_tree_detail {

// Depth first in the tree's own order, testing each node as it is reached.
template <typename Visit>
void visit_in_tree_order(const BrushBoxTree& tree, const PreparedSweep& q, Visit&& visit) {
    // The tree's depth stays below 64 (its splits past depth 40 halve), and
    // each level leaves at most one pending node.
    std::uint32_t stack[96];
    std::size_t depth = 0;
    std::uint32_t node_index = 0;
    while (true) {
        const BrushBoxTree::Node& node = tree.nodes[node_index];
        if (entry_of(q, node.lower, node.upper, node.segment_testable) <= 1) {
            if (node.count == 0) {
                stack[depth++] = node.second_or_first;
                ++node_index;
                continue;
            }
            for (std::uint32_t i = node.second_or_first; i < node.second_or_first + node.count; ++i) {
                const BrushBoxTree::Item& item = tree.items[i];
                if (entry_of(q, item.lower, item.upper, item.segment_testable) > 1) continue;
                if (!visit(item.brush)) return;
            }
        }
        if (depth == 0) return;
        node_index = stack[--depth];
    }
}

// The lanes of a wide node or leaf block whose boxes the sweep overlaps, one
// bit each.
template <typename Block>
[[gnu::always_inline]] inline std::uint32_t overlapping_lanes(const SweepBox& q, const Block& block) {
    const LaneMask hit = (splat(q.lower.x) <= block.upper_x) & (splat(q.upper.x) >= block.lower_x) &
                         (splat(q.lower.y) <= block.upper_y) & (splat(q.upper.y) >= block.lower_y) &
                         (splat(q.lower.z) <= block.upper_z) & (splat(q.upper.z) >= block.lower_z);
    return lane_bits(hit) & block.used;
}

// The lower corner of a start cell along one axis, and the far end of its
// reach: the walk and the build compute them alike, to the bit.
inline float start_cell_low(float origin, float size, std::int32_t index) {
    return origin + static_cast<float>(index) * size;
}
inline float start_cell_high(float low, float size, float reach) { return low + size + reach; }

// The start cell whose reach holds the box: its blocks [first, last) in
// StartCells::blocks; none (first == last == 0 and false) when no cell's does.
struct StartBlocks {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool found = false;
};

[[gnu::always_inline]] inline StartBlocks start_blocks(const BrushBoxTree::StartCells& cells, const SweepBox& q) {
    if (cells.cell_blocks.empty()) return {};
    const float lows[3]{q.lower.x, q.lower.y, q.lower.z};
    const float highs[3]{q.upper.x, q.upper.y, q.upper.z};
    const float origins[3]{cells.origin.x, cells.origin.y, cells.origin.z};
    const float reaches[3]{start_cell_reach.x, start_cell_reach.y, start_cell_reach.z};
    std::size_t cell = 0;
    for (int axis = 2; axis >= 0; --axis) {
        // Rounding may pick a neighbour of the right cell; the bounds checked
        // below are what counts.
        const float at = (lows[axis] - origins[axis]) * cells.inverse_size;
        if (!(at >= 0 && at < static_cast<float>(cells.count[axis]))) return {};
        const auto index = static_cast<std::int32_t>(at);
        const float low = start_cell_low(origins[axis], cells.size, index);
        if (!(lows[axis] >= low && highs[axis] <= start_cell_high(low, cells.size, reaches[axis]))) return {};
        cell = cell * static_cast<std::size_t>(cells.count[axis]) + static_cast<std::size_t>(index);
    }
    const std::uint32_t blocks = cells.cell_blocks[cell];
    return {blocks >> 2, (blocks >> 2) + (blocks & 3u), true};
}

// The walk for a sweep that only takes the box test (a short one), over the
// wide nodes, from the start cell holding the sweep's box or else from the
// root. A node's box holds its children's, and the slots a cell leaves out
// hold no box reaching into its reach, so a brush the sweep overlaps is
// reached whatever levels the walk skips: it yields the brushes whose boxes
// the sweep overlaps, in the depth-first order of the tree.
// visit(leaf block, lane) is called for each such box.
template <typename VisitLane>
void visit_overlapping_lanes(const BrushBoxTree& tree, const SweepBox& q, VisitLane&& visit) {
    const BrushBoxTree::Node& root = tree.nodes[0];
    if (!overlaps(q, root.lower, root.upper)) return;
    const auto visit_leaf = [&](const BrushBoxTree::LeafBlock& leaf) {
        for (std::uint32_t mask = overlapping_lanes(q, leaf); mask != 0; mask &= mask - 1) {
            if (!visit(leaf, std::countr_zero(mask))) return false;
        }
        return true;
    };
    if (tree.wide.empty()) {
        (void)visit_leaf(tree.leaf_blocks[0]);
        return;
    }
    // References still to take, the next one on top. A cell's slots come
    // first; a wide level takes one and leaves at most three more, and there
    // are fewer than 32 levels. Every push writes four places.
    std::uint32_t stack[start_cell_slots + 4 * 32 + 4];
    std::size_t depth = 0;
    // The highest slot goes first, so that the lowest is taken next.
    const auto push_overlapping = [&](const BrushBoxTree::WideNode& node) {
        const std::uint32_t mask = overlapping_lanes(q, node);
        for (int slot = 3; slot >= 0; --slot) {
            stack[depth] = node.child[slot];
            depth += (mask >> slot) & 1u;
        }
    };
    const StartBlocks start = start_blocks(tree.start, q);
    if (start.found) {
        for (std::uint32_t block = start.last; block > start.first; --block) {
            push_overlapping(tree.start.blocks[block - 1]);
        }
    } else {
        push_overlapping(tree.wide[0]);
    }
    while (depth != 0) {
        const std::uint32_t next = stack[--depth];
        if ((next & 1u) == 0) {
            push_overlapping(tree.wide[next >> 1]);
        } else if (!visit_leaf(tree.leaf_blocks[next >> 1])) {
            return;
        }
    }
}

template <typename Visit>
void visit_overlapping(const BrushBoxTree& tree, const SweepBox& q, Visit&& visit) {
    visit_overlapping_lanes(tree, q, [&](const BrushBoxTree::LeafBlock& leaf, int lane) { return visit(leaf.brush[lane]); });
}

// Nearer children first, leaving out what the sweep can only reach past the
// bound.
template <typename Visit, typename Bound>
void visit_nearest_first(const BrushBoxTree& tree, const PreparedSweep& q, Visit&& visit, Bound&& bound) {
    struct Pending {
        std::uint32_t node;
        double entry;
    };
    Pending stack[96];
    std::size_t depth = 0;
    const BrushBoxTree::Node& root = tree.nodes[0];
    const double root_entry = entry_of(q, root.lower, root.upper, root.segment_testable);
    if (root_entry <= 1) stack[depth++] = {0, root_entry};
    while (depth != 0) {
        const Pending pending = stack[--depth];
        if (pending.entry > static_cast<double>(bound())) continue;
        const BrushBoxTree::Node& node = tree.nodes[pending.node];
        if (node.count != 0) {
            for (std::uint32_t i = node.second_or_first; i < node.second_or_first + node.count; ++i) {
                const BrushBoxTree::Item& item = tree.items[i];
                const double entry = entry_of(q, item.lower, item.upper, item.segment_testable);
                if (entry > 1 || entry > static_cast<double>(bound())) continue;
                if (!visit(item.brush)) return;
            }
            continue;
        }
        const std::uint32_t first = pending.node + 1;
        const std::uint32_t second = node.second_or_first;
        const BrushBoxTree::Node& a = tree.nodes[first];
        const BrushBoxTree::Node& b = tree.nodes[second];
        const double entry_a = entry_of(q, a.lower, a.upper, a.segment_testable);
        const double entry_b = entry_of(q, b.lower, b.upper, b.segment_testable);
        // The nearer child goes on top, to be taken next.
        const bool a_first = entry_a <= entry_b;
        const Pending nearer = a_first ? Pending{first, entry_a} : Pending{second, entry_b};
        const Pending farther = a_first ? Pending{second, entry_b} : Pending{first, entry_a};
        if (farther.entry <= 1) stack[depth++] = farther;
        if (nearer.entry <= 1) stack[depth++] = nearer;
    }
}

}  // namespace brush_box_tree_detail

// Calls visit(brush index) for every brush the sweep may meet, at most once
// each; stops when visit returns false. The sweep must be finite. Allocates
// nothing.
template <typename Visit>
void visit_sweep_brushes(const BrushBoxTree& tree, const SweepQuery& sweep, Visit&& visit) {
    using namespace brush_box_tree_detail;
    for (const std::uint32_t b : tree.always) {
        if (!visit(b)) return;
    }
    if (tree.nodes.empty()) return;
    const SweepBox box = sweep_box(tree, sweep);
    if (box.long_sweep) {
        visit_in_tree_order(tree, prepare_sweep(tree, sweep), visit);
    } else {
        visit_overlapping(tree, box, visit);
    }
}

// The same for a caller that wants only what lies no further than bound()
// (the best fraction found so far): a long sweep then goes nearer parts of
// the tree first and leaves out those it can only reach past the bound
// (equal ones are still visited).
template <typename Visit, typename Bound>
void visit_sweep_brushes(const BrushBoxTree& tree, const SweepQuery& sweep, Visit&& visit, Bound&& bound) {
    using namespace brush_box_tree_detail;
    for (const std::uint32_t b : tree.always) {
        if (!visit(b)) return;
    }
    if (tree.nodes.empty()) return;
    const SweepBox box = sweep_box(tree, sweep);
    if (box.long_sweep) {
        visit_nearest_first(tree, prepare_sweep(tree, sweep), visit, bound);
    } else {
        visit_overlapping(tree, box, visit);
    }
}

}  // namespace varlo
