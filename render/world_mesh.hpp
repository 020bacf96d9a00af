#pragma once

// The world pass's vertex and the CPU side of the map's static mesh:
// build_world_mesh turns a loaded world into vertices and three indexes per
// triangle, what upload_world takes once per map. A surface's triangles share
// its vertices, so the GPU shades each corner once however many triangles
// meet there. A map file gives its render surfaces lit by their lightmap
// pages or vertex colours; the built-in square world, which has none, gives
// its brush faces drawn as the procedural grid.
// Each surface is one run of the mesh that knows its bounds, its visibility
// clusters and which of its sides show, so that a frame draws only the runs
// the eye may see and leaves out the back faces of one-sided ones.
// Entry point: build_world_mesh.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/shader_sides.hpp"
#include "world/bsp_tree.hpp"
#include "world/world.hpp"

namespace varlo {

// Layers of WorldMeshVertex::uv_layer[2] below 0: lit by the vertex colour,
// or drawn as the grid. 0 and up name a page of the lightmap array.
inline constexpr float vertex_lit_layer = -1.0f;
inline constexpr float grid_layer = -2.0f;

struct WorldMeshVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    std::array<float, 3> uv_layer{};  // lightmap u, v, layer
    std::array<float, 3> colour{};    // red, green, blue in 0..1
};
static_assert(sizeof(WorldMeshVertex) == 48);

// One surface's (or, for the square, one brush's) run of the mesh.
struct WorldMeshRun {
    std::uint32_t first = 0;  // index
    std::uint32_t count = 0;  // of indexes, three per triangle
    SurfaceSides sides = SurfaceSides::both;
    std::array<float, 3> mins{};  // bounds of the run's vertices
    std::array<float, 3> maxs{};
    // The run's clusters, clusters[first_cluster ..][.. cluster_count] of
    // its layout; none: drawn from everywhere.
    std::uint32_t first_cluster = 0;
    std::uint32_t cluster_count = 0;
    // For a run whose triangles all lie in one plane and wind one way: that
    // plane (a, b, c, d), signed so that an eye with a x + b y + c z + d > 0
    // sees them as front faces and one below 0 as back faces. None else.
    std::optional<std::array<float, 4>> front_plane;
};

// How the mesh's indexes fall into runs, and the map's tree that finds the
// eye's cluster (none: every run is drawn from everywhere).
struct WorldMeshLayout {
    // In index order: the runs that show their front first, then those that
    // show their back, then those that show both; within each, by their
    // first cluster, so that what one place sees lies in few stretches.
    std::vector<WorldMeshRun> runs;
    std::vector<std::int32_t> clusters;
    std::optional<BspTree> visibility;
};

struct WorldMesh {
    std::vector<WorldMeshVertex> vertices;
    std::vector<std::uint32_t> indexes;  // into vertices, each run's triangles in the map's order
    WorldMeshLayout layout;
};

// The mesh's triangles with three vertices of their own each, in draw order:
// what the GPU is given, written out (the vertices a frame draws).
std::vector<WorldMeshVertex> triangle_list(const WorldMesh& mesh);

// A surface's sides are its shader's in `sides`; the square's brush faces
// show both. An index outside its surface's vertices is a broken invariant
// of the map reader and ends the program. A large mesh is made by the
// helper threads of a map load, each surface (or brush) writing its own
// range, so the frame that loads a map is not held for long.
WorldMesh build_world_mesh(const World& world, const ShaderSides& sides);

// How many vertices the mesh of the world draws at most (its indexes),
// counted without building anything: exactly the surfaces' indexes, or for a
// world drawn from its brushes a bound from their plane counts (each of a
// brush's n faces has at most n + 3 corners, so at most 3(n + 1) fanned
// vertices).
std::uint64_t world_mesh_vertex_bound(const World& world);

// The drawn mesh a map file of this size may make: 262,144 vertices and one
// per 4 bytes of file, at most 4,000,000 (208 MB with their indexes). An
// honest map draws far fewer (the free duel map: 196,362 from 6 MB) while a
// small file of shared brush sides can name millions of brushes.
inline constexpr std::uint64_t most_mesh_vertices_of_any_map = 4'000'000;
std::uint64_t most_mesh_vertices(std::size_t file_bytes);

}  // namespace varlo
