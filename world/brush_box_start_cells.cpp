// The start cells of the brush tree's short walk: for each cell of a grid
// over the root's box, the slots of the tree below which lie all the items
// reaching into the cell's reach, as deep in the tree as a few slots allow.
// Built by halving ranges of cells: a range's slots hold everything reaching
// into the reaches of all its cells, so each half starts from them instead of
// from the root.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/brush_box_tree.hpp"

namespace varlo::brush_box_tree_detail {

namespace {

// Cells start this size and double until there are few enough of them.
constexpr float first_cell_size = 128;
constexpr double most_cells = 16384;
// Larger cells than this help no short sweep.
constexpr float largest_cell_size = 0x1p20f;

struct Slot {
    SweepBox box;  // only its corners are read
    std::uint32_t ref = 0;
};

bool is_wide(std::uint32_t ref) { return (ref & 1u) == 0; }

SweepBox lane_box(const BrushBoxTree::WideNode& node, int lane) {
    return {lane_lower(node, lane), lane_upper(node, lane), false};
}

// How much of the reach the box covers: the slot most worth replacing by its
// own slots is the one the most sweeps would enter.
double covered(const SweepBox& box, const SweepBox& reach) {
    const auto along = [](float low, float high, float reach_low, float reach_high) {
        return static_cast<double>(std::min(high, reach_high)) - std::max(low, reach_low) + 1;
    };
    return along(box.lower.x, box.upper.x, reach.lower.x, reach.upper.x) *
           along(box.lower.y, box.upper.y, reach.lower.y, reach.upper.y) *
           along(box.lower.z, box.upper.z, reach.lower.z, reach.upper.z);
}

// The slots of one reach, in the tree's order, at most start_cell_slots.
class SlotList {
public:
    // The walk's own box test (touching counts) picks the slots that reach
    // into the reach: a box that reaches into no part of it meets no sweep
    // box within it.
    void keep_reaching(const BrushBoxTree& tree, const SlotList& from, const SweepBox& reach) {
        count_ = 0;
        for (std::size_t i = 0; i < from.count_; ++i) {
            if (overlaps(reach, from.slots_[i].box.lower, from.slots_[i].box.upper)) slots_[count_++] = from.slots_[i];
        }
        deepen(tree, reach);
    }

    void start_at_root(const BrushBoxTree& tree, const SweepBox& reach) {
        count_ = 0;
        Slot children[4];
        const std::size_t reaching = reaching_slots(tree, 0, reach, children);
        std::copy(children, children + reaching, slots_.begin());
        count_ = reaching;
        deepen(tree, reach);
    }

    std::size_t size() const { return count_; }
    const Slot& operator[](std::size_t i) const { return slots_[i]; }

private:
    static std::size_t reaching_slots(const BrushBoxTree& tree, std::uint32_t wide, const SweepBox& reach,
                                      Slot (&out)[4]) {
        const BrushBoxTree::WideNode& node = tree.wide[wide];
        std::size_t count = 0;
        for (std::uint32_t mask = overlapping_lanes(reach, node); mask != 0; mask &= mask - 1) {
            const int lane = std::countr_zero(mask);
            out[count++] = {lane_box(node, lane), node.child[lane]};
        }
        return count;
    }

    // Replaces wide slots by those of their own slots that reach into the
    // reach while the list stays short enough, the most covering first.
    void deepen(const BrushBoxTree& tree, const SweepBox& reach) {
        std::array<double, start_cell_slots> cover;
        std::array<int, start_cell_slots> children;
        const auto measure = [&](std::size_t i) {
            const Slot& slot = slots_[i];
            cover[i] = covered(slot.box, reach);
            children[i] = is_wide(slot.ref) ? std::popcount(overlapping_lanes(reach, tree.wide[slot.ref >> 1])) : -1;
        };
        for (std::size_t i = 0; i < count_; ++i) measure(i);
        while (true) {
            std::size_t best = count_;
            for (std::size_t i = 0; i < count_; ++i) {
                if (children[i] < 0 || count_ - 1 + static_cast<std::size_t>(children[i]) > start_cell_slots) continue;
                if (best == count_ || cover[i] > cover[best]) best = i;
            }
            if (best == count_) return;
            Slot replacing[4];
            const std::size_t added = reaching_slots(tree, slots_[best].ref >> 1, reach, replacing);
            const std::size_t tail = count_ - best - 1;
            std::copy_backward(slots_.begin() + static_cast<std::ptrdiff_t>(best + 1),
                               slots_.begin() + static_cast<std::ptrdiff_t>(count_),
                               slots_.begin() + static_cast<std::ptrdiff_t>(best + added + tail));
            std::copy_backward(cover.begin() + static_cast<std::ptrdiff_t>(best + 1),
                               cover.begin() + static_cast<std::ptrdiff_t>(count_),
                               cover.begin() + static_cast<std::ptrdiff_t>(best + added + tail));
            std::copy_backward(children.begin() + static_cast<std::ptrdiff_t>(best + 1),
                               children.begin() + static_cast<std::ptrdiff_t>(count_),
                               children.begin() + static_cast<std::ptrdiff_t>(best + added + tail));
            std::copy(replacing, replacing + added, slots_.begin() + static_cast<std::ptrdiff_t>(best));
            count_ = count_ - 1 + added;
            for (std::size_t i = best; i < best + added; ++i) measure(i);
        }
    }

    // Room for a wide slot's four in place of itself past the limit is never
    // needed: a replacement is made only when the result fits.
    std::array<Slot, start_cell_slots> slots_{};
    std::size_t count_ = 0;
};

// Ranges of at least this many cells build their two halves at once.
constexpr std::int64_t fork_cells = 256;

std::int64_t cell_count(const std::array<std::int32_t, 3>& low, const std::array<std::int32_t, 3>& high) {
    return std::int64_t{high[0] - low[0]} * (high[1] - low[1]) * (high[2] - low[2]);
}

// Builds the cells of a range into a block list of its own: a cell's entry
// counts blocks from the start of that list. The halves of a big range are
// built at once, the second into a list of its own that is then put after
// the first's, its cells' entries moved on by the blocks before it; so the
// blocks come out in the order of the plain recursion whatever the threads'
// timing.
class CellsBuilder {
public:
    CellsBuilder(const BrushBoxTree& tree, BrushBoxTree::StartCells& cells, LoadWorkers& workers)
        : tree_(tree), cells_(cells), workers_(workers) {}

    // The cells [low, high) along each axis, with the slots of a range
    // holding them (or none for all the cells).
    void build(const std::array<std::int32_t, 3>& low, const std::array<std::int32_t, 3>& high,
               const SlotList* holding, std::vector<BrushBoxTree::WideNode>& blocks) {
        const SweepBox reach = range_reach(low, high);
        SlotList slots;
        if (holding) {
            slots.keep_reaching(tree_, *holding, reach);
        } else {
            slots.start_at_root(tree_, reach);
        }
        std::size_t widest = 0;
        for (std::size_t axis = 1; axis < 3; ++axis) {
            if (high[axis] - low[axis] > high[widest] - low[widest]) widest = axis;
        }
        if (high[widest] - low[widest] == 1) {
            emit(low, slots, blocks);
            return;
        }
        const std::int32_t middle = low[widest] + (high[widest] - low[widest]) / 2;
        std::array<std::int32_t, 3> first_high = high;
        first_high[widest] = middle;
        std::array<std::int32_t, 3> second_low = low;
        second_low[widest] = middle;
        if (workers_.helpers() == 0 || cell_count(low, high) < fork_cells) {
            build(low, first_high, &slots, blocks);
            build(second_low, high, &slots, blocks);
            return;
        }
        std::vector<BrushBoxTree::WideNode> second;
        workers_.run(2, [&](std::size_t half) {
            if (half == 0) {
                build(low, first_high, &slots, blocks);
            } else {
                build(second_low, high, &slots, second);
            }
        });
        const auto offset = static_cast<std::uint32_t>(blocks.size()) * 4;
        blocks.insert(blocks.end(), second.begin(), second.end());
        for (std::int32_t z = second_low[2]; z < high[2]; ++z) {
            for (std::int32_t y = second_low[1]; y < high[1]; ++y) {
                for (std::int32_t x = second_low[0]; x < high[0]; ++x) cells_.cell_blocks[cell_index({x, y, z})] += offset;
            }
        }
    }

private:
    // The union of the reaches of the range's cells: the cells' corners grow
    // with their index.
    SweepBox range_reach(const std::array<std::int32_t, 3>& low, const std::array<std::int32_t, 3>& high) const {
        const float size = cells_.size;
        const Vec3& origin = cells_.origin;
        SweepBox reach;
        reach.lower = {start_cell_low(origin.x, size, low[0]), start_cell_low(origin.y, size, low[1]),
                       start_cell_low(origin.z, size, low[2])};
        reach.upper = {start_cell_high(start_cell_low(origin.x, size, high[0] - 1), size, start_cell_reach.x),
                       start_cell_high(start_cell_low(origin.y, size, high[1] - 1), size, start_cell_reach.y),
                       start_cell_high(start_cell_low(origin.z, size, high[2] - 1), size, start_cell_reach.z)};
        return reach;
    }

    std::size_t cell_index(const std::array<std::int32_t, 3>& cell) const {
        return (static_cast<std::size_t>(cell[2]) * static_cast<std::size_t>(cells_.count[1]) +
                static_cast<std::size_t>(cell[1])) *
                   static_cast<std::size_t>(cells_.count[0]) +
               static_cast<std::size_t>(cell[0]);
    }

    void emit(const std::array<std::int32_t, 3>& cell, const SlotList& slots,
              std::vector<BrushBoxTree::WideNode>& blocks) {
        const auto first = static_cast<std::uint32_t>(blocks.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (i % 4 == 0) blocks.emplace_back();
            BrushBoxTree::WideNode& block = blocks.back();
            const auto lane = static_cast<int>(i % 4);
            set_lane_box(block, lane, slots[i].box.lower, slots[i].box.upper);
            block.child[lane] = slots[i].ref;
        }
        const auto added = static_cast<std::uint32_t>(blocks.size()) - first;
        cells_.cell_blocks[cell_index(cell)] = first * 4 + added;
    }

    const BrushBoxTree& tree_;
    BrushBoxTree::StartCells& cells_;
    LoadWorkers& workers_;
};

}  // namespace

void build_start_cells(BrushBoxTree& tree, LoadWorkers& workers) {
    const BrushBoxTree::Node& root = tree.nodes[0];
    BrushBoxTree::StartCells cells;
    cells.origin = root.lower;
    const double extents[3]{static_cast<double>(root.upper.x) - root.lower.x,
                            static_cast<double>(root.upper.y) - root.lower.y,
                            static_cast<double>(root.upper.z) - root.lower.z};
    float size = first_cell_size;
    double counts[3];
    while (true) {
        for (int axis = 0; axis < 3; ++axis) counts[axis] = std::floor(extents[axis] / size) + 1;
        if (counts[0] * counts[1] * counts[2] <= most_cells) break;
        size *= 2;
        // A map this spread out keeps the walk from the root.
        if (size > largest_cell_size) return;
    }
    cells.size = size;
    cells.inverse_size = 1 / size;
    for (int axis = 0; axis < 3; ++axis) cells.count[axis] = static_cast<std::int32_t>(counts[axis]);
    cells.cell_blocks.resize(static_cast<std::size_t>(counts[0] * counts[1] * counts[2]));
    cells.blocks.reserve(cells.cell_blocks.size() * 2);
    CellsBuilder(tree, cells, workers)
        .build({0, 0, 0}, {cells.count[0], cells.count[1], cells.count[2]}, nullptr, cells.blocks);
    cells.blocks.shrink_to_fit();
    tree.start = std::move(cells);
}

}  // namespace varlo::brush_box_tree_detail
