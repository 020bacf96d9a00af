#pragma once

// The map's BSP tree of nodes, leaves and cluster visibility rows as the map
// file stores them; pvs.hpp answers questions with it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/brush.hpp"

namespace varlo {

// A child >= 0 is a node index; a child < 0 is the leaf -(child + 1). The
// first child is the side where dot(point, normal) >= distance.
struct BspNode {
    std::int64_t plane = 0;
    std::array<std::int32_t, 2> children{};
};

// The map file's tree, kept for visibility culling.
struct BspTree {
    std::vector<Plane> planes;
    std::vector<BspNode> nodes;
    // Per leaf; negative means the leaf is in no cluster.
    std::vector<std::int32_t> leaf_clusters;
    // One row of row_size bytes per cluster; empty when the map has no usable
    // visibility data.
    std::vector<std::uint8_t> visibility_rows;
    std::size_t row_size = 0;
};

}  // namespace varlo
