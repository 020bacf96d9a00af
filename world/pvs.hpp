#pragma once

// The potentially visible set: whether a box may be seen from a point,
// asked once (box_in_pvs) or for many pairs in one pass, where the point's
// cluster (pvs_viewer) and the box's clusters (pvs_box) are found once each
// and the pair is a lookup in the viewer's row (pvs_sees).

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
PvsBox pvs_box(const World& world, const Vec3& mins, const Vec3& maxs);

// box_in_pvs(world, point, mins, maxs) for the viewer of the point and the
// box of [mins, maxs], both found on the same world.
bool pvs_sees(const World& world, const PvsViewer& viewer, const PvsBox& box);

}  // namespace varlo
