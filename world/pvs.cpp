#include "world/pvs.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace varlo {
namespace {

constexpr std::int64_t leaf_of_child(std::int32_t child) { return -static_cast<std::int64_t>(child) - 1; }

const Plane* node_plane(const BspTree& tree, std::int64_t node) {
    if (node < 0 || static_cast<std::uint64_t>(node) >= tree.nodes.size()) return nullptr;
    const std::int64_t plane = tree.nodes[static_cast<std::size_t>(node)].plane;
    if (plane < 0 || static_cast<std::uint64_t>(plane) >= tree.planes.size()) return nullptr;
    return &tree.planes[static_cast<std::size_t>(plane)];
}

// The cluster of the point's leaf; none when the tree cannot tell.
std::optional<std::int32_t> point_cluster(const BspTree& tree, const Vec3& point) {
    std::int32_t child = 0;
    // Every step of a tree goes to a deeper node, so a walk longer than the
    // node count means the children loop.
    for (std::size_t steps = 0; child >= 0; ++steps) {
        const Plane* plane = node_plane(tree, child);
        if (plane == nullptr || steps > tree.nodes.size()) return std::nullopt;
        const BspNode& node = tree.nodes[static_cast<std::size_t>(child)];
        child = plane->distance > dot(plane->normal, point) ? node.children[1] : node.children[0];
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

// Meets the clusters of the leaves the box touches in a fixed order until
// `on_cluster` returns true.
template <typename OnCluster>
BoxWalkEnd walk_box_clusters(const BspTree& tree, const Vec3& mins, const Vec3& maxs, OnCluster&& on_cluster) {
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
            const Vec3& n = plane->normal;
            const float d = plane->distance;
            const float dmax = n.x * (n.x >= 0 ? maxs.x : mins.x) + n.y * (n.y >= 0 ? maxs.y : mins.y) +
                               n.z * (n.z >= 0 ? maxs.z : mins.z);
            const float dmin = n.x * (n.x >= 0 ? mins.x : maxs.x) + n.y * (n.y >= 0 ? mins.y : maxs.y) +
                               n.z * (n.z >= 0 ? mins.z : maxs.z);
            const BspNode& node = tree.nodes[static_cast<std::size_t>(child)];
            const bool front = d <= dmax;
            const bool back = !(d <= dmin);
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

}  // namespace

bool box_in_pvs(const World& world, const Vec3& point, const Vec3& mins, const Vec3& maxs) {
    const PvsViewer viewer = pvs_viewer(world, point);
    if (viewer.sees_all) return true;
    const BspTree& tree = *world.tree;
    return walk_box_clusters(tree, mins, maxs, [&](std::int32_t cluster) {
               return cluster_visible(tree, viewer.cluster, cluster);
           }) != BoxWalkEnd::every_leaf_met;
}

PvsViewer pvs_viewer(const World& world, const Vec3& point) {
    if (!world.tree) return {};
    const BspTree& tree = *world.tree;
    const std::optional<std::int32_t> cluster = point_cluster(tree, point);
    if (!cluster || *cluster < 0 || tree.row_size == 0) return {};
    return {.sees_all = false, .cluster = *cluster};
}

PvsBox pvs_box(const World& world, const Vec3& mins, const Vec3& maxs) {
    PvsBox box;
    if (!world.tree) return box;
    const BoxWalkEnd end = walk_box_clusters(*world.tree, mins, maxs, [&](std::int32_t cluster) {
        if (std::ranges::find(box.clusters, cluster) == box.clusters.end()) box.clusters.push_back(cluster);
        return false;
    });
    box.always_visible = end == BoxWalkEnd::gave_up;
    return box;
}

bool pvs_sees(const World& world, const PvsViewer& viewer, const PvsBox& box) {
    if (viewer.sees_all || box.always_visible) return true;
    const BspTree& tree = *world.tree;
    return std::ranges::any_of(box.clusters,
                               [&](std::int32_t cluster) { return cluster_visible(tree, viewer.cluster, cluster); });
}

}  // namespace varlo
