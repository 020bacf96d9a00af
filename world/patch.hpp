#pragma once

// Curved patches: the size check, tessellation into a triangle mesh, and the
// thin collision brushes made from that mesh.

#include <cstdint>
#include <span>
#include <vector>

#include "world/brush.hpp"
#include "world/surface.hpp"

namespace varlo {

// Steps along each edge of a 3 x 3 block of control points.
inline constexpr int patch_steps = 8;

// Whether width x height control points make a patch that can be cut into
// 3 x 3 blocks sharing their borders: both odd and at least 3. Counted in
// 64 bits, so the product never overflows.
bool is_patch_size(std::int64_t width, std::int64_t height);

// The triangle mesh of a patch: per 3 x 3 block (rows of blocks top to
// bottom, blocks left to right), 9 x 9 vertices of the biquadratic surface
// and 128 triangles. Sizes that is_patch_size refuses, or fewer control
// points than width x height, give a mesh without vertices.
Surface tessellate_patch(std::span<const WorldVertex> control_points, std::int32_t width, std::int32_t height,
                         bool has_lightmap, std::uint32_t lightmap);

// One thin brush per non-degenerate triangle of a tessellated patch, lying
// 4 units behind the side the vertex normals face.
std::vector<Brush> patch_brushes(const Surface& patch);
// The brushes of the triangles [first, end) alone (counted in the mesh's
// index order, three indexes each): a big patch's brushes are made in pieces
// and joined in order.
std::vector<Brush> patch_brushes(const Surface& patch, std::size_t first, std::size_t end);
// How many triangles the mesh's indexes hold.
inline std::size_t patch_triangles(const Surface& patch) { return patch.indexes.size() / 3; }

}  // namespace varlo
