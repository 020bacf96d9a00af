#include "world/brush_box_tree.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "world/trace.hpp"

namespace varlo {

namespace {

constexpr std::size_t leaf_items = 4;

// Brushes are read into items in chunks of this many.
constexpr std::size_t chunk_brushes = 2048;


bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The box that the brush's axis-aligned planes bound, when it has all six.
std::optional<std::pair<Vec3, Vec3>> axis_plane_box(const Brush& brush) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vec3 lower{-inf, -inf, -inf};
    Vec3 upper{inf, inf, inf};
    // At most one of the six axis normals matches a plane: two zero
    // components pick the axis, the third its sign.
    for (const Plane& plane : brush.planes) {
        const Vec3& n = plane.normal;
        const float d = plane.distance;
        if (n.y == 0 && n.z == 0) {
            if (n.x == 1) upper.x = std::min(upper.x, d);
            if (n.x == -1) lower.x = std::max(lower.x, -d);
        } else if (n.x == 0 && n.z == 0) {
            if (n.y == 1) upper.y = std::min(upper.y, d);
            if (n.y == -1) lower.y = std::max(lower.y, -d);
        } else if (n.x == 0 && n.y == 0) {
            if (n.z == 1) upper.z = std::min(upper.z, d);
            if (n.z == -1) lower.z = std::max(lower.z, -d);
        }
    }
    if (!finite(lower) || !finite(upper)) return std::nullopt;
    return std::pair{lower, upper};
}

float largest_magnitude(const Vec3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// An item while the tree is built: the item's fields and its bin along the
// axis being split, for the partition that follows, in the 32 bytes of an
// item, so that the splits stream through as little memory as they can.
struct BuildItem {
    Vec3 lower;
    Vec3 upper;
    std::uint32_t brush = 0;
    bool segment_testable = false;
    std::uint8_t bin = 0;

    // The centre of its box along an axis, which the splits sort and bin by.
    double centre(int axis) const {
        const float low = axis == 0 ? lower.x : axis == 1 ? lower.y : lower.z;
        const float high = axis == 0 ? upper.x : axis == 1 ? upper.y : upper.z;
        return (static_cast<double>(low) + static_cast<double>(high)) * 0.5;
    }
};
static_assert(sizeof(BuildItem) == sizeof(BrushBoxTree::Item));

BuildItem build_item(const BrushBoxTree::Item& item) {
    return {item.lower, item.upper, item.brush, item.segment_testable};
}

// Ranges of at least this many items build their two halves at once, on the
// calling thread and one more: the splits are uneven, so halving by size
// rather than by depth keeps the threads' shares alike.
constexpr std::uint32_t fork_items = 2048;

// Builds the tree over a range of items into a list of nodes of its own: an
// inner node's second child is an index into that list. The halves of a big
// range are built at once into lists of their own and joined in depth-first
// order, so the tree is the same whatever the threads' timing.
class TreeBuilder {
public:
    TreeBuilder(std::vector<BuildItem>& items, LoadWorkers& workers) : items_(items), workers_(workers) {}

    void build(std::uint32_t first, std::uint32_t end, int depth, std::vector<BrushBoxTree::Node>& out) {
        const auto index = static_cast<std::uint32_t>(out.size());
        out.emplace_back();
        const Summary summary = summarize(first, end);
        BrushBoxTree::Node node;
        node.lower = summary.lower;
        node.upper = summary.upper;
        node.segment_testable = summary.segment_testable;
        const double* low = summary.low_centre;
        const double* high = summary.high_centre;
        if (end - first <= leaf_items) {
            node.second_or_first = first;
            node.count = end - first;
            out[index] = node;
            return;
        }
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
        }
        const std::uint32_t middle = split(first, end, axis, low[axis], high[axis], depth);
        if (workers_.helpers() > 0 && end - first >= fork_items) {
            std::vector<BrushBoxTree::Node> second;
            workers_.run(2, [&](std::size_t half) {
                if (half == 0) {
                    build(first, middle, depth + 1, out);
                } else {
                    second.reserve((end - middle) / 2 + 1);
                    build(middle, end, depth + 1, second);
                }
            });
            node.second_or_first = static_cast<std::uint32_t>(out.size());
            append(second, out);
        } else {
            build(first, middle, depth + 1, out);
            node.second_or_first = static_cast<std::uint32_t>(out.size());
            build(middle, end, depth + 1, out);
        }
        out[index] = node;
    }

private:
    static constexpr int bins = 16;

    // What a node needs of its items: their bounds, whether all are segment
    // testable, and the bounds of their centres.
    struct Summary {
        Vec3 lower;
        Vec3 upper;
        bool segment_testable = true;
        double low_centre[3]{};
        double high_centre[3]{};
    };

    // Of two equal values, std::min and std::max keep the first, so a fold
    // in item order keeps the first item's bits among equals. Folding pieces
    // in order and then their results in order keeps the same bits, which is
    // what lets a big range be folded in pieces at once.
    static void fold(Summary& into, const Summary& next) {
        into.lower = {std::min(into.lower.x, next.lower.x), std::min(into.lower.y, next.lower.y),
                      std::min(into.lower.z, next.lower.z)};
        into.upper = {std::max(into.upper.x, next.upper.x), std::max(into.upper.y, next.upper.y),
                      std::max(into.upper.z, next.upper.z)};
        into.segment_testable = into.segment_testable && next.segment_testable;
        for (int axis = 0; axis < 3; ++axis) {
            into.low_centre[axis] = std::min(into.low_centre[axis], next.low_centre[axis]);
            into.high_centre[axis] = std::max(into.high_centre[axis], next.high_centre[axis]);
        }
    }

    // One item as a range of its own.
    static Summary summary_of(const BuildItem& item) {
        return {item.lower, item.upper, item.segment_testable, {item.centre(0), item.centre(1), item.centre(2)},
                {item.centre(0), item.centre(1), item.centre(2)}};
    }

    Summary summarize_piece(std::uint32_t first, std::uint32_t end) const {
        Summary summary = summary_of(items_[first]);
        for (std::uint32_t i = first; i < end; ++i) fold(summary, summary_of(items_[i]));
        return summary;
    }

    // Ranges of at least this many items are folded in pieces this size at
    // once: the first splits read every item and come before any halves.
    static constexpr std::uint32_t piece_items = 4096;

    std::uint32_t pieces(std::uint32_t first, std::uint32_t end) const {
        return workers_.helpers() > 0 && end - first >= 2 * piece_items ? (end - first + piece_items - 1) / piece_items
                                                                         : 1;
    }

    Summary summarize(std::uint32_t first, std::uint32_t end) {
        const std::uint32_t count = pieces(first, end);
        if (count == 1) return summarize_piece(first, end);
        std::vector<Summary> parts(count);
        workers_.run(count, [&](std::size_t k) {
            const auto piece = static_cast<std::uint32_t>(k);
            parts[k] = summarize_piece(first + piece * piece_items, std::min(end, first + (piece + 1) * piece_items));
        });
        for (std::uint32_t k = 1; k < count; ++k) fold(parts[0], parts[k]);
        return parts[0];
    }
    // Past this depth the splits halve, so the tree never gets deeper than
    // the walk's stack.
    static constexpr int deepest_free_split = 40;

    // The nodes of a subtree put after those already in `out`.
    static void append(const std::vector<BrushBoxTree::Node>& nodes, std::vector<BrushBoxTree::Node>& out) {
        const auto base = static_cast<std::uint32_t>(out.size());
        for (BrushBoxTree::Node node : nodes) {
            if (node.count == 0) node.second_or_first += base;
            out.push_back(node);
        }
    }

    // Where to cut [first, end): the cut of the centres along the axis into
    // bins that makes the children's surface areas times item counts least;
    // the middle when the centres do not spread.
    std::uint32_t split(std::uint32_t first, std::uint32_t end, int axis, double low, double high, int depth) {
        const auto begin = items_.begin();
        const std::uint32_t middle = first + (end - first) / 2;
        const auto halve = [&] {
            std::nth_element(begin + first, begin + middle, begin + end,
                             [axis](const BuildItem& a, const BuildItem& b) { return a.centre(axis) < b.centre(axis); });
            return middle;
        };
        if (!(high > low) || depth > deepest_free_split) return halve();
        const double scale = bins / (high - low);
        struct Bin {
            std::uint32_t count = 0;
            Vec3 lower{max_f32, max_f32, max_f32};
            Vec3 upper{-max_f32, -max_f32, -max_f32};
        };
        // Bins folded in pieces and then in piece order keep the bits of a
        // fold in item order, as the node's summary does.
        const auto merge_into = [](Bin& a, const Bin& b) {
            a.count += b.count;
            a.lower = {std::min(a.lower.x, b.lower.x), std::min(a.lower.y, b.lower.y), std::min(a.lower.z, b.lower.z)};
            a.upper = {std::max(a.upper.x, b.upper.x), std::max(a.upper.y, b.upper.y), std::max(a.upper.z, b.upper.z)};
        };
        const auto bin_piece = [&](std::uint32_t from, std::uint32_t to, Bin (&into)[bins]) {
            for (std::uint32_t i = from; i < to; ++i) {
                BuildItem& item = items_[i];
                const int bin_index = std::min(bins - 1, static_cast<int>((item.centre(axis) - low) * scale));
                item.bin = static_cast<std::uint8_t>(bin_index);
                Bin& bin = into[bin_index];
                ++bin.count;
                bin.lower = {std::min(bin.lower.x, item.lower.x), std::min(bin.lower.y, item.lower.y),
                             std::min(bin.lower.z, item.lower.z)};
                bin.upper = {std::max(bin.upper.x, item.upper.x), std::max(bin.upper.y, item.upper.y),
                             std::max(bin.upper.z, item.upper.z)};
            }
        };
        Bin counted[bins];
        const std::uint32_t piece_count = pieces(first, end);
        if (piece_count == 1) {
            bin_piece(first, end, counted);
        } else {
            struct Bins {
                Bin bin[bins];
            };
            std::vector<Bins> parts(piece_count);
            workers_.run(piece_count, [&](std::size_t k) {
                const auto piece = static_cast<std::uint32_t>(k);
                bin_piece(first + piece * piece_items, std::min(end, first + (piece + 1) * piece_items), parts[k].bin);
            });
            for (const Bins& part : parts) {
                for (int b = 0; b < bins; ++b) merge_into(counted[b], part.bin[b]);
            }
        }
        const auto area = [](const Bin& b) {
            if (b.count == 0) return 0.0;
            const double x = static_cast<double>(b.upper.x) - b.lower.x;
            const double y = static_cast<double>(b.upper.y) - b.lower.y;
            const double z = static_cast<double>(b.upper.z) - b.lower.z;
            return x * y + y * z + z * x;
        };
        const auto merge = [](Bin a, const Bin& b) {
            a.count += b.count;
            a.lower = {std::min(a.lower.x, b.lower.x), std::min(a.lower.y, b.lower.y), std::min(a.lower.z, b.lower.z)};
            a.upper = {std::max(a.upper.x, b.upper.x), std::max(a.upper.y, b.upper.y), std::max(a.upper.z, b.upper.z)};
            return a;
        };
        double right_cost[bins]{};
        Bin right;
        for (int b = bins - 1; b > 0; --b) {
            right = merge(right, counted[b]);
            right_cost[b] = area(right) * right.count;
        }
        Bin left;
        int best_cut = 0;
        double best_cost = 0;
        for (int b = 1; b < bins; ++b) {
            left = merge(left, counted[b - 1]);
            if (left.count == 0 || left.count == end - first) continue;
            const double cost = area(left) * left.count + right_cost[b];
            if (best_cut == 0 || cost < best_cost) {
                best_cut = b;
                best_cost = cost;
            }
        }
        if (best_cut == 0) return halve();
        const auto cut =
            std::partition(begin + first, begin + end, [best_cut](const BuildItem& b) { return b.bin < best_cut; });
        return static_cast<std::uint32_t>(cut - begin);
    }

    std::vector<BuildItem>& items_;
    LoadWorkers& workers_;
};

// The leaf block of the leaf tree node `leaf`; returns its reference.
std::uint32_t build_leaf_block(BrushBoxTree& tree, const BrushBoxTree::Node& leaf) {
    BrushBoxTree::LeafBlock block;
    for (std::uint32_t lane = 0; lane < leaf.count; ++lane) {
        const BrushBoxTree::Item& item = tree.items[leaf.second_or_first + lane];
        brush_box_tree_detail::set_lane_box(block, static_cast<int>(lane), item.lower, item.upper);
        block.brush[lane] = item.brush;
    }
    tree.leaf_blocks.push_back(block);
    return static_cast<std::uint32_t>(tree.leaf_blocks.size() - 1) * 2 + 1;
}

// The wide node over the children of the inner tree node `inner`, and below
// it those of every inner slot; returns its index.
std::uint32_t build_wide_node(BrushBoxTree& tree, std::uint32_t inner) {
    const auto index = static_cast<std::uint32_t>(tree.wide.size());
    tree.wide.emplace_back();
    std::uint32_t slots[4];
    std::uint32_t used = 0;
    for (const std::uint32_t child : {inner + 1, tree.nodes[inner].second_or_first}) {
        const BrushBoxTree::Node& node = tree.nodes[child];
        if (node.count != 0) {
            slots[used++] = child;
        } else {
            slots[used++] = child + 1;
            slots[used++] = node.second_or_first;
        }
    }
    BrushBoxTree::WideNode wide;
    for (std::uint32_t slot = 0; slot < used; ++slot) {
        const BrushBoxTree::Node& node = tree.nodes[slots[slot]];
        brush_box_tree_detail::set_lane_box(wide, static_cast<int>(slot), node.lower, node.upper);
        wide.child[slot] = node.count != 0 ? build_leaf_block(tree, node) : build_wide_node(tree, slots[slot]) * 2;
    }
    tree.wide[index] = wide;
    return index;
}

double axis_value(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

BrushBoxTree build_brush_box_tree(std::span<const Brush> brushes) {
    LoadWorkers caller_only(0);
    return build_brush_box_tree(brushes, caller_only);
}

BrushBoxTree build_brush_box_tree(std::span<const Brush> brushes, LoadWorkers& workers) {
    BrushBoxTree tree;
    // Each brush's item depends on it alone, so the brushes are read in
    // chunks over helper threads and the chunks joined in order.
    struct Chunk {
        std::vector<BuildItem> items;
        std::vector<std::uint32_t> always;
        float largest_coordinate = 0;
    };
    const std::size_t chunk_count = (brushes.size() + chunk_brushes - 1) / chunk_brushes;
    std::vector<Chunk> chunks(chunk_count);
    workers.run(chunk_count, [&](std::size_t c) {
        Chunk& chunk = chunks[c];
        const std::size_t stop = std::min(brushes.size(), (c + 1) * chunk_brushes);
        chunk.items.reserve(stop - c * chunk_brushes);
        for (std::size_t b = c * chunk_brushes; b < stop; ++b) {
            const Brush& brush = brushes[b];
            // Brushes without bounds are filed in no cell and never tested.
            if (!(brush.mins.x <= brush.maxs.x)) continue;
            const auto index = static_cast<std::uint32_t>(b);
            BrushBoxTree::Item item;
            if (const auto box = axis_plane_box(brush)) {
                item = {box->first, box->second, index, true};
            } else if (finite(brush.mins) && finite(brush.maxs)) {
                item = {brush.mins, brush.maxs, index, false};
            } else {
                chunk.always.push_back(index);
                continue;
            }
            chunk.items.push_back(build_item(item));
            // The largest of magnitudes does not depend on their order.
            chunk.largest_coordinate =
                std::max({chunk.largest_coordinate, largest_magnitude(item.lower), largest_magnitude(item.upper)});
        }
    });
    std::vector<BuildItem> items;
    std::size_t item_count = 0;
    for (const Chunk& chunk : chunks) item_count += chunk.items.size();
    items.reserve(item_count);
    for (const Chunk& chunk : chunks) {
        items.insert(items.end(), chunk.items.begin(), chunk.items.end());
        tree.always.insert(tree.always.end(), chunk.always.begin(), chunk.always.end());
        tree.largest_coordinate = std::max(tree.largest_coordinate, chunk.largest_coordinate);
    }
    chunks.clear();
    if (items.empty()) return tree;

    tree.nodes.reserve(items.size() / 2 + 1);
    TreeBuilder(items, workers).build(0, static_cast<std::uint32_t>(items.size()), 0, tree.nodes);
    tree.items.reserve(items.size());
    for (const BuildItem& b : items) tree.items.push_back({b.lower, b.upper, b.brush, b.segment_testable});
    items.clear();
    tree.leaf_blocks.reserve(tree.items.size() / 2 + 1);
    if (tree.nodes[0].count == 0) {
        tree.wide.reserve(tree.nodes.size() / 3 + 1);
        (void)build_wide_node(tree, 0);
        brush_box_tree_detail::build_start_cells(tree, workers);
    } else {
        (void)build_leaf_block(tree, tree.nodes[0]);
    }
    return tree;
}

namespace brush_box_tree_detail {

PreparedSweep prepare_sweep(const BrushBoxTree& tree, const SweepQuery& sweep) {
    PreparedSweep q;
    static_cast<SweepBox&>(q) = sweep_box(tree, sweep);
    const double margin = sweep_margin(tree, sweep);
    for (int axis = 0; axis < 3; ++axis) {
        const double s = axis_value(sweep.start, axis);
        const double e = axis_value(sweep.end, axis);
        q.start[axis] = s;
        q.box_mins[axis] = axis_value(sweep.mins, axis) - margin;
        q.box_maxs[axis] = axis_value(sweep.maxs, axis) + margin;
        q.still[axis] = e == s;
        q.inverse_move[axis] = q.still[axis] ? 0 : 1 / (e - s);
    }
    return q;
}

}  // namespace brush_box_tree_detail

}  // namespace varlo
