#pragma once

#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

// Whether any leaf the box [mins, maxs] (absolute coordinates) touches is
// potentially visible from the cluster of the point's leaf. Whatever the map
// cannot answer counts as visible: no tree, a point outside every cluster, no
// visibility rows, damaged indexes. Allocates nothing.
bool box_in_pvs(const World& world, const Vec3& point, const Vec3& mins, const Vec3& maxs);

}  // namespace varlo
