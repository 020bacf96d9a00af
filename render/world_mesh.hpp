#pragma once

// The world pass's vertex and the CPU side of the map's static mesh:
// build_world_mesh flattens a loaded world into three vertices per triangle,
// the list upload_world takes once per map. A map file gives its render
// surfaces lit by their lightmap pages or vertex colours; the built-in square
// world, which has none, gives its brush faces drawn as the procedural grid.
// Entry point: build_world_mesh.

#include <array>
#include <vector>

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

// An index outside its surface's vertices is a broken invariant of the map
// reader and ends the program.
std::vector<WorldMeshVertex> build_world_mesh(const World& world);

}  // namespace varlo
