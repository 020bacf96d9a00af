#pragma once

// The potentially visible set: whether a box may be seen from a point,
// asked once (box_in_pvs) or for many pairs in one pass, where the point's
// cluster (pvs_viewer) and the box's clusters (pvs_box) are found once each
// and the pair is a lookup in the viewer's row (pvs_sees); places that ask
// every pass (pvs_viewer_of_place, pvs_box_of_place) remember their walks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

// Whether any leaf the box [mins, maxs] (absolute coordinates) touches is
// potentially visible from the cluster of the point's leaf. Whatever the map
// cannot answer counts as visible: no tree, a point outside every cluster, no
// visibility rows, damaged indexes. Allocates nothing.
bool box_in_pvs(const World& world, const Vec3& point, const Vec3& mins, const Vec3& maxs);

// Where a point stands in the map's visibility data.
struct PvsViewer {
    bool sees_all = true;      // the map cannot answer for this point
    std::int32_t cluster = 0;  // the point's cluster, when it can
};

// The clusters of the leaves a box touches, each once, in the order the walk
// meets them; `always_visible` when the walk gave up on a damaged tree.
struct PvsBox {
    std::vector<std::int32_t> clusters;
    bool always_visible = false;
};

PvsViewer pvs_viewer(const World& world, const Vec3& point);
// The same for a tree kept apart from its world (the renderer's copy).
PvsViewer pvs_viewer(const BspTree& tree, const Vec3& point);
// Whether the viewer's row has the cluster's bit; what the rows cannot
// answer (a viewer that sees all, a negative cluster, a bit past the rows)
// counts as visible.
bool pvs_cluster_visible(const BspTree& tree, const PvsViewer& viewer, std::int32_t cluster);
PvsBox pvs_box(const World& world, const Vec3& mins, const Vec3& maxs);

// pvs_viewer and pvs_box for a place that asks again and again as it moves
// (a player's slot; each place its own number). Each place remembers, per
// thread, the planes its latest walk tested and which way each went; a new
// point or box that goes the same way at every one of them takes the same
// walk, so the remembered answer is given without reading the tree's
// scattered nodes again. Worlds are told apart by their build number.
// Places from most_pvs_places on are walked plainly every time.
inline constexpr std::size_t most_pvs_places = 1024;
PvsViewer pvs_viewer_of_place(const World& world, std::size_t place, const Vec3& point);
PvsBox pvs_box_of_place(const World& world, std::size_t place, const Vec3& mins, const Vec3& maxs);

// box_in_pvs(world, point, mins, maxs) for the viewer of the point and the
// box of [mins, maxs], both found on the same world.
bool pvs_sees(const World& world, const PvsViewer& viewer, const PvsBox& box);

}  // namespace varlo
