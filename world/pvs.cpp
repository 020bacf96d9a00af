#include "world/pvs.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace varlo {
namespace {

constexpr std::int64_t leaf_of_child(std::int32_t child) { return -static_cast<std::int64_t>(child) - 1; }

const Plane* node_plane(const BspTree& tree, std::int64_t node) {
    if (node < 0 || static_cast<std::uint64_t>(node) >= tree.nodes.size()) return nullptr;
    const std::int64_t plane = tree.nodes[static_cast<std::size_t>(node)].plane;
    if (plane < 0 || static_cast<std::uint64_t>(plane) >= tree.planes.size()) return nullptr;
    return &tree.planes[static_cast<std::size_t>(plane)];
}

// Which child of the node the point goes to: 1 behind the plane.
inline bool point_behind(const Plane& plane, const Vec3& point) { return plane.distance > dot(plane.normal, point); }

// The cluster of the point's leaf; none when the tree cannot tell.
// on_node(plane, behind) is called for every node on the way down.
template <typename OnNode>
std::optional<std::int32_t> point_cluster(const BspTree& tree, const Vec3& point, OnNode&& on_node) {
    std::int32_t child = 0;
    // Every step of a tree goes to a deeper node, so a walk longer than the
    // node count means the children loop.
    for (std::size_t steps = 0; child >= 0; ++steps) {
        const Plane* plane = node_plane(tree, child);
        if (plane == nullptr || steps > tree.nodes.size()) return std::nullopt;
        const BspNode& node = tree.nodes[static_cast<std::size_t>(child)];
        const bool behind = point_behind(*plane, point);
        on_node(*plane, behind);
        child = node.children[behind ? 1 : 0];
    }
    const std::int64_t leaf = leaf_of_child(child);
    if (static_cast<std::uint64_t>(leaf) >= tree.leaf_clusters.size()) return std::nullopt;
    return tree.leaf_clusters[static_cast<std::size_t>(leaf)];
}

bool cluster_visible(const BspTree& tree, std::int32_t viewer_cluster, std::int32_t cluster) {
    if (tree.row_size == 0) return true;
    const std::uint64_t byte = static_cast<std::uint64_t>(viewer_cluster) * tree.row_size +
                               static_cast<std::uint64_t>(cluster) / 8;
    if (byte >= tree.visibility_rows.size()) return true;
    return (tree.visibility_rows[static_cast<std::size_t>(byte)] >> (cluster % 8) & 1) != 0;
}

// The cluster of a leaf the box walk reached; none for a leaf it cannot read
// or one outside every cluster, which nobody sees.
std::optional<std::int32_t> leaf_cluster(const BspTree& tree, std::int64_t leaf) {
    if (leaf < 0 || static_cast<std::uint64_t>(leaf) >= tree.leaf_clusters.size()) return std::nullopt;
    const std::int32_t cluster = tree.leaf_clusters[static_cast<std::size_t>(leaf)];
    if (cluster < 0) return std::nullopt;
    return cluster;
}

// The pending second children of straddled nodes; a tree this deep in
// straddled nodes is damaged, and the walk then gives up and calls the box
// visible.
constexpr std::size_t pending_limit = 256;

enum class BoxWalkEnd { every_leaf_met, stopped, gave_up };

// Which sides of the node's plane the box reaches.
inline constexpr std::uint8_t box_in_front = 1;
inline constexpr std::uint8_t box_behind = 2;

inline std::uint8_t box_sides(const Plane& plane, const Vec3& mins, const Vec3& maxs) {
    const Vec3& n = plane.normal;
    const float d = plane.distance;
    const float dmax =
        n.x * (n.x >= 0 ? maxs.x : mins.x) + n.y * (n.y >= 0 ? maxs.y : mins.y) + n.z * (n.z >= 0 ? maxs.z : mins.z);
    const float dmin =
        n.x * (n.x >= 0 ? mins.x : maxs.x) + n.y * (n.y >= 0 ? mins.y : maxs.y) + n.z * (n.z >= 0 ? mins.z : maxs.z);
    return static_cast<std::uint8_t>((d <= dmax ? box_in_front : 0) | (!(d <= dmin) ? box_behind : 0));
}

// Meets the clusters of the leaves the box touches in a fixed order until
// `on_cluster` returns true; on_node(plane, sides) is called for every node
// the walk tests.
template <typename OnCluster, typename OnNode>
BoxWalkEnd walk_box_clusters(const BspTree& tree, const Vec3& mins, const Vec3& maxs, OnCluster&& on_cluster,
                             OnNode&& on_node) {
    std::array<std::int32_t, pending_limit> pending;
    std::size_t pending_count = 0;
    std::int32_t child = 0;
    // A tree visits each node at most once; more visits mean shared or
    // looping children.
    std::size_t visits = 0;
    while (true) {
        if (child < 0) {
            const std::optional<std::int32_t> cluster = leaf_cluster(tree, leaf_of_child(child));
            if (cluster && on_cluster(*cluster)) return BoxWalkEnd::stopped;
        } else if (const Plane* plane = node_plane(tree, child); plane != nullptr) {
            if (++visits > tree.nodes.size()) return BoxWalkEnd::gave_up;
            const std::uint8_t sides = box_sides(*plane, mins, maxs);
            on_node(*plane, sides);
            const BspNode& node = tree.nodes[static_cast<std::size_t>(child)];
            const bool front = (sides & box_in_front) != 0;
            const bool back = (sides & box_behind) != 0;
            if (front && back) {
                if (pending_count == pending_limit) return BoxWalkEnd::gave_up;
                pending[pending_count++] = node.children[1];
                child = node.children[0];
                continue;
            }
            if (front || back) {
                child = front ? node.children[0] : node.children[1];
                continue;
            }
        }
        // This branch is done: go on with the latest pending one.
        if (pending_count == 0) return BoxWalkEnd::every_leaf_met;
        child = pending[--pending_count];
    }
}

PvsViewer viewer_of_cluster(const BspTree& tree, std::optional<std::int32_t> cluster) {
    if (!cluster || *cluster < 0 || tree.row_size == 0) return {};
    return {.sees_all = false, .cluster = *cluster};
}

struct BoxClusters {
    PvsBox box;
    BoxWalkEnd end = BoxWalkEnd::every_leaf_met;
};

template <typename OnNode>
BoxClusters box_clusters(const World& world, const Vec3& mins, const Vec3& maxs, OnNode&& on_node) {
    BoxClusters found;
    if (!world.tree) return found;
    std::vector<std::int32_t>& clusters = found.box.clusters;
    found.end = walk_box_clusters(
        *world.tree, mins, maxs,
        [&](std::int32_t cluster) {
            if (std::ranges::find(clusters, cluster) == clusters.end()) clusters.push_back(cluster);
            return false;
        },
        on_node);
    found.box.always_visible = found.end == BoxWalkEnd::gave_up;
    return found;
}

// The planes one walk tested, in order, and which way each sent it. A walk
// is a function of those answers alone: a point or box that answers every
// one of them the same takes the same walk to the same leaves.
template <std::size_t Capacity>
struct WalkRecord {
    std::uint64_t build_number = 0;  // of the world walked; 0: nothing usable
    std::size_t count = 0;
    bool overflowed = false;
    std::array<Plane, Capacity> planes;
    std::array<std::uint8_t, Capacity> ways;

    void start() {
        count = 0;
        overflowed = false;
        build_number = 0;
    }
    void add(const Plane& plane, std::uint8_t way) {
        if (count == Capacity) {
            overflowed = true;
            return;
        }
        planes[count] = plane;
        ways[count] = way;
        ++count;
    }
    void finish(std::uint64_t walked_build_number) { build_number = overflowed ? 0 : walked_build_number; }
    // The planes are read side by side from one small array instead of
    // chasing the tree's nodes one after the other.
    template <typename WayOf>
    bool matches(WayOf&& way_of) const {
        for (std::size_t i = 0; i < count; ++i) {
            if (way_of(planes[i]) != ways[i]) return false;
        }
        return true;
    }
};

// A point's descent is a tree's depth; a player's box meets a few dozen
// nodes at most outside the map's most crowded corners.
constexpr std::size_t viewer_record_size = 32;
constexpr std::size_t box_record_size = 64;

struct PlaceMemo {
    WalkRecord<viewer_record_size> viewer_walk;
    PvsViewer viewer;
    WalkRecord<box_record_size> box_walk;
    PvsBox box;
};

// A place at or past most_pvs_places has none.
PlaceMemo* place_memo(std::size_t place) {
    if (place >= most_pvs_places) return nullptr;
    thread_local std::vector<PlaceMemo> memos;
    if (place >= memos.size()) memos.resize(place + 1);
    return &memos[place];
}

}  // namespace

bool box_in_pvs(const World& world, const Vec3& point, const Vec3& mins, const Vec3& maxs) {
    const PvsViewer viewer = pvs_viewer(world, point);
    if (viewer.sees_all) return true;
    const BspTree& tree = *world.tree;
    return walk_box_clusters(
               tree, mins, maxs,
               [&](std::int32_t cluster) { return cluster_visible(tree, viewer.cluster, cluster); },
               [](const Plane&, std::uint8_t) {}) != BoxWalkEnd::every_leaf_met;
}

PvsViewer pvs_viewer(const World& world, const Vec3& point) {
    if (!world.tree) return {};
    return pvs_viewer(*world.tree, point);
}

PvsViewer pvs_viewer(const BspTree& tree, const Vec3& point) {
    return viewer_of_cluster(tree, point_cluster(tree, point, [](const Plane&, bool) {}));
}

bool pvs_cluster_visible(const BspTree& tree, const PvsViewer& viewer, std::int32_t cluster) {
    if (viewer.sees_all || cluster < 0) return true;
    return cluster_visible(tree, viewer.cluster, cluster);
}

PvsBox pvs_box(const World& world, const Vec3& mins, const Vec3& maxs) {
    return box_clusters(world, mins, maxs, [](const Plane&, std::uint8_t) {}).box;
}

PvsViewer pvs_viewer_of_place(const World& world, std::size_t place, const Vec3& point) {
    PlaceMemo* const remembered = place_memo(place);
    if (!world.tree || world.build_number == 0 || remembered == nullptr) return pvs_viewer(world, point);
    PlaceMemo& memo = *remembered;
    WalkRecord<viewer_record_size>& record = memo.viewer_walk;
    if (record.build_number == world.build_number &&
        record.matches([&](const Plane& plane) { return static_cast<std::uint8_t>(point_behind(plane, point)); })) {
        return memo.viewer;
    }
    record.start();
    const std::optional<std::int32_t> cluster =
        point_cluster(*world.tree, point, [&](const Plane& plane, bool behind) { record.add(plane, static_cast<std::uint8_t>(behind)); });
    memo.viewer = viewer_of_cluster(*world.tree, cluster);
    record.finish(cluster ? world.build_number : 0);
    return memo.viewer;
}

PvsBox pvs_box_of_place(const World& world, std::size_t place, const Vec3& mins, const Vec3& maxs) {
    PlaceMemo* const remembered = place_memo(place);
    if (!world.tree || world.build_number == 0 || remembered == nullptr) return pvs_box(world, mins, maxs);
    PlaceMemo& memo = *remembered;
    WalkRecord<box_record_size>& record = memo.box_walk;
    if (record.build_number == world.build_number &&
        record.matches([&](const Plane& plane) { return box_sides(plane, mins, maxs); })) {
        return memo.box;
    }
    record.start();
    BoxClusters found =
        box_clusters(world, mins, maxs, [&](const Plane& plane, std::uint8_t sides) { record.add(plane, sides); });
    memo.box = std::move(found.box);
    // A walk that gave up on a damaged tree is not worth remembering.
    record.finish(found.end == BoxWalkEnd::every_leaf_met ? world.build_number : 0);
    return memo.box;
}

bool pvs_sees(const World& world, const PvsViewer& viewer, const PvsBox& box) {
    if (viewer.sees_all || box.always_visible) return true;
    const BspTree& tree = *world.tree;
    return std::ranges::any_of(box.clusters,
                               [&](std::int32_t cluster) { return cluster_visible(tree, viewer.cluster, cluster); });
}

}  // namespace varlo
