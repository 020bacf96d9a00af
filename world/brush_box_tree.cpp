#include "world/brush_box_tree.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "world/trace.hpp"

namespace varlo {

namespace {

constexpr std::size_t leaf_items = 4;
// Sweeps moving further than this along some axis also get the segment test;
// shorter ones gain nothing from it over the box test.
constexpr double long_sweep_move = 48;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The box that the brush's axis-aligned planes bound, when it has all six.
std::optional<std::pair<Vec3, Vec3>> axis_plane_box(const Brush& brush) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vec3 lower{-inf, -inf, -inf};
    Vec3 upper{inf, inf, inf};
    for (const Plane& plane : brush.planes) {
        const Vec3& n = plane.normal;
        const float d = plane.distance;
        if (n == Vec3{1, 0, 0}) upper.x = std::min(upper.x, d);
        if (n == Vec3{-1, 0, 0}) lower.x = std::max(lower.x, -d);
        if (n == Vec3{0, 1, 0}) upper.y = std::min(upper.y, d);
        if (n == Vec3{0, -1, 0}) lower.y = std::max(lower.y, -d);
        if (n == Vec3{0, 0, 1}) upper.z = std::min(upper.z, d);
        if (n == Vec3{0, 0, -1}) lower.z = std::max(lower.z, -d);
    }
    if (!finite(lower) || !finite(upper)) return std::nullopt;
    return std::pair{lower, upper};
}

float largest_magnitude(const Vec3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

double centre(const BrushBoxTree::Item& item, int axis) {
    const float lower = axis == 0 ? item.lower.x : axis == 1 ? item.lower.y : item.lower.z;
    const float upper = axis == 0 ? item.upper.x : axis == 1 ? item.upper.y : item.upper.z;
    return (static_cast<double>(lower) + static_cast<double>(upper)) * 0.5;
}

class TreeBuilder {
public:
    explicit TreeBuilder(BrushBoxTree& tree) : tree_(tree) {}

    void build(std::uint32_t first, std::uint32_t end) {
        const auto index = static_cast<std::uint32_t>(tree_.nodes.size());
        tree_.nodes.emplace_back();
        BrushBoxTree::Node node;
        node.lower = tree_.items[first].lower;
        node.upper = tree_.items[first].upper;
        node.segment_testable = true;
        double low[3]{centre(tree_.items[first], 0), centre(tree_.items[first], 1), centre(tree_.items[first], 2)};
        double high[3]{low[0], low[1], low[2]};
        for (std::uint32_t i = first; i < end; ++i) {
            const BrushBoxTree::Item& item = tree_.items[i];
            node.lower = {std::min(node.lower.x, item.lower.x), std::min(node.lower.y, item.lower.y),
                          std::min(node.lower.z, item.lower.z)};
            node.upper = {std::max(node.upper.x, item.upper.x), std::max(node.upper.y, item.upper.y),
                          std::max(node.upper.z, item.upper.z)};
            node.segment_testable = node.segment_testable && item.segment_testable;
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], centre(item, axis));
                high[axis] = std::max(high[axis], centre(item, axis));
            }
        }
        if (end - first <= leaf_items) {
            node.second_or_first = first;
            node.count = end - first;
            tree_.nodes[index] = node;
            return;
        }
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
        }
        const std::uint32_t middle = first + (end - first) / 2;
        std::nth_element(tree_.items.begin() + first, tree_.items.begin() + middle, tree_.items.begin() + end,
                         [axis](const BrushBoxTree::Item& a, const BrushBoxTree::Item& b) {
                             return centre(a, axis) < centre(b, axis);
                         });
        build(first, middle);
        node.second_or_first = static_cast<std::uint32_t>(tree_.nodes.size());
        build(middle, end);
        tree_.nodes[index] = node;
    }

private:
    BrushBoxTree& tree_;
};

double axis_value(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Rounded outwards, so the float box holds the double one.
float round_down(double value) {
    const auto f = static_cast<float>(value);
    return static_cast<double>(f) <= value ? f : std::nextafter(f, -std::numeric_limits<float>::infinity());
}
float round_up(double value) {
    const auto f = static_cast<float>(value);
    return static_cast<double>(f) >= value ? f : std::nextafter(f, std::numeric_limits<float>::infinity());
}

}  // namespace

BrushBoxTree build_brush_box_tree(std::span<const Brush> brushes) {
    BrushBoxTree tree;
    for (std::size_t b = 0; b < brushes.size(); ++b) {
        const Brush& brush = brushes[b];
        // Brushes without bounds are filed in no cell and never tested.
        if (!(brush.mins.x <= brush.maxs.x)) continue;
        const auto index = static_cast<std::uint32_t>(b);
        if (const auto box = axis_plane_box(brush)) {
            tree.items.push_back({box->first, box->second, index, true});
        } else if (finite(brush.mins) && finite(brush.maxs)) {
            tree.items.push_back({brush.mins, brush.maxs, index, false});
        } else {
            tree.always.push_back(index);
            continue;
        }
        tree.largest_coordinate = std::max(
            {tree.largest_coordinate, largest_magnitude(tree.items.back().lower), largest_magnitude(tree.items.back().upper)});
    }
    if (tree.items.empty()) return tree;
    tree.nodes.reserve(tree.items.size() / 2 + 1);
    TreeBuilder(tree).build(0, static_cast<std::uint32_t>(tree.items.size()));
    return tree;
}

bool sweep_is_finite(const SweepQuery& sweep) {
    return finite(sweep.start) && finite(sweep.end) && finite(sweep.mins) && finite(sweep.maxs);
}

namespace brush_box_tree_detail {

PreparedSweep prepare_sweep(const BrushBoxTree& tree, const SweepQuery& sweep) {
    const double scale = static_cast<double>(std::max({largest_magnitude(sweep.start), largest_magnitude(sweep.end),
                                                       largest_magnitude(sweep.mins), largest_magnitude(sweep.maxs)})) +
                         static_cast<double>(tree.largest_coordinate);
    // The grid's one unit, the clip distance, and far more than the rounding
    // of the float arithmetic at this scale.
    const double margin = 1.0 + static_cast<double>(clip_epsilon) + 1.0 / 8 + scale * 0x1p-14;
    PreparedSweep q;
    double lower[3];
    double upper[3];
    double longest = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double s = axis_value(sweep.start, axis);
        const double e = axis_value(sweep.end, axis);
        q.start[axis] = s;
        q.move[axis] = e - s;
        q.box_mins[axis] = axis_value(sweep.mins, axis) - margin;
        q.box_maxs[axis] = axis_value(sweep.maxs, axis) + margin;
        lower[axis] = std::min(s, e) + q.box_mins[axis];
        upper[axis] = std::max(s, e) + q.box_maxs[axis];
        longest = std::max(longest, std::fabs(e - s));
    }
    q.lower = {round_down(lower[0]), round_down(lower[1]), round_down(lower[2])};
    q.upper = {round_up(upper[0]), round_up(upper[1]), round_up(upper[2])};
    q.long_sweep = longest > long_sweep_move;
    return q;
}

bool segment_near(const PreparedSweep& q, const Vec3& lower, const Vec3& upper) {
    double enter = 0;
    double leave = 1;
    for (int axis = 0; axis < 3; ++axis) {
        // Where the moving point keeps the grown box touching [lower, upper].
        const double low = axis_value(lower, axis) - q.box_maxs[axis];
        const double high = axis_value(upper, axis) - q.box_mins[axis];
        const double s = q.start[axis];
        const double m = q.move[axis];
        if (m == 0) {
            if (s < low || s > high) return false;
            continue;
        }
        double t0 = (low - s) / m;
        double t1 = (high - s) / m;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return true;
}

}  // namespace brush_box_tree_detail

}  // namespace varlo
