#pragma once

// Which stretches of the map's static mesh a frame draws: the runs of
// surfaces in a cluster the eye's cluster may see (the map's own potentially
// visible set) whose bounds reach into the view, gathered by the sides that
// show and joined where they touch, so the whole map is a few multi-draws.
// An eye outside every cluster, a map without visibility data, or no eye at
// all draws every run that lies in the view.
// Entry point: select_world_runs.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/shader_constants.hpp"
#include "render/world_mesh.hpp"
#include "world/vec.hpp"

namespace varlo {

// First indexes and index counts of the mesh, as a multi-draw takes them
// (the draw turns the firsts into byte offsets).
struct IndexStretches {
    std::vector<std::int32_t> firsts;
    std::vector<std::int32_t> counts;

    void clear() {
        firsts.clear();
        counts.clear();
    }
    // Joins a stretch that starts where the last one ends.
    void add(std::uint32_t first, std::uint32_t count);
};

// By SurfaceSides: front, back, both.
using WorldStretches = std::array<IndexStretches, 3>;

struct WorldRunChoice {
    std::optional<Vec3> eye;  // none: the cluster test is left out
    bool visible_only = true;  // false: every run, as the map's whole draw
    bool cull_faces = true;    // false: every run counts as showing both sides
};

// Refills `out` (its storage kept from frame to frame). Runs wholly outside
// one of the view's planes, with a unit of margin, are left out.
void select_world_runs(const WorldMeshLayout& layout, const Matrix4& view_proj, const WorldRunChoice& choice,
                       WorldStretches& out);

}  // namespace varlo
