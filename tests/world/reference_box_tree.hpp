#pragma once

// The brush tree's items and nodes built the plain way, on one thread, as
// the tree is defined: each brush's item in brush order (the box of its six
// axis planes where it has them, its bounds otherwise, none for a brush
// without bounds), then depth-first nodes, each range cut where the binned
// surface-area cost is least (the middle when the centres do not spread or
// past the free depth). The world library's build must give exactly these;
// its tests compare every field to the bit. Slow on purpose: nothing here is
// shared with the library but the records it fills.
//
// Entry point: reference_box_tree.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "world/brush_box_tree.hpp"

namespace varlo::testing {

struct ReferenceBoxTree {
    std::vector<BrushBoxTree::Item> items;
    std::vector<BrushBoxTree::Node> nodes;
    std::vector<std::uint32_t> always;
    float largest_coordinate = 0;
};

namespace reference_box_tree_detail {

inline bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline std::optional<std::pair<Vec3, Vec3>> axis_plane_box(const Brush& brush) {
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

inline float largest_magnitude(const Vec3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

inline double centre(const BrushBoxTree::Item& item, int axis) {
    const float lower = axis == 0 ? item.lower.x : axis == 1 ? item.lower.y : item.lower.z;
    const float upper = axis == 0 ? item.upper.x : axis == 1 ? item.upper.y : item.upper.z;
    return (static_cast<double>(lower) + static_cast<double>(upper)) * 0.5;
}

class Builder {
public:
    explicit Builder(ReferenceBoxTree& tree) : tree_(tree) {}

    void build(std::uint32_t first, std::uint32_t end, int depth = 0) {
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
        if (end - first <= 4) {
            node.second_or_first = first;
            node.count = end - first;
            tree_.nodes[index] = node;
            return;
        }
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
        }
        const std::uint32_t middle = split(first, end, axis, low[axis], high[axis], depth);
        build(first, middle, depth + 1);
        node.second_or_first = static_cast<std::uint32_t>(tree_.nodes.size());
        build(middle, end, depth + 1);
        tree_.nodes[index] = node;
    }

private:
    static constexpr int bins = 16;

    std::uint32_t split(std::uint32_t first, std::uint32_t end, int axis, double low, double high, int depth) {
        const auto begin = tree_.items.begin();
        const std::uint32_t middle = first + (end - first) / 2;
        const auto halve = [&] {
            std::nth_element(begin + first, begin + middle, begin + end,
                             [axis](const BrushBoxTree::Item& a, const BrushBoxTree::Item& b) {
                                 return centre(a, axis) < centre(b, axis);
                             });
            return middle;
        };
        if (!(high > low) || depth > 40) return halve();
        const double scale = bins / (high - low);
        const auto bin_of = [&](const BrushBoxTree::Item& item) {
            return std::min(bins - 1, static_cast<int>((centre(item, axis) - low) * scale));
        };
        struct Bin {
            std::uint32_t count = 0;
            Vec3 lower{max_f32, max_f32, max_f32};
            Vec3 upper{-max_f32, -max_f32, -max_f32};
        };
        Bin counted[bins];
        for (std::uint32_t i = first; i < end; ++i) {
            const BrushBoxTree::Item& item = tree_.items[i];
            Bin& bin = counted[bin_of(item)];
            ++bin.count;
            bin.lower = {std::min(bin.lower.x, item.lower.x), std::min(bin.lower.y, item.lower.y),
                         std::min(bin.lower.z, item.lower.z)};
            bin.upper = {std::max(bin.upper.x, item.upper.x), std::max(bin.upper.y, item.upper.y),
                         std::max(bin.upper.z, item.upper.z)};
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
        const auto cut = std::partition(begin + first, begin + end,
                                        [&](const BrushBoxTree::Item& item) { return bin_of(item) < best_cut; });
        return static_cast<std::uint32_t>(cut - begin);
    }

    ReferenceBoxTree& tree_;
};

}  // namespace reference_box_tree_detail

inline ReferenceBoxTree reference_box_tree(std::span<const Brush> brushes) {
    using namespace reference_box_tree_detail;
    ReferenceBoxTree tree;
    for (std::size_t b = 0; b < brushes.size(); ++b) {
        const Brush& brush = brushes[b];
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
        tree.largest_coordinate = std::max({tree.largest_coordinate, largest_magnitude(tree.items.back().lower),
                                            largest_magnitude(tree.items.back().upper)});
    }
    if (!tree.items.empty()) Builder(tree).build(0, static_cast<std::uint32_t>(tree.items.size()));
    return tree;
}

}  // namespace varlo::testing
