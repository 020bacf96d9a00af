#pragma once

// Scenes for the scene and world suites: full-target quads and orthographic
// views in WorldMeshVertex form, and lightmap pages of one colour.

#include <array>
#include <cstdint>
#include <vector>

#include "render/scene.hpp"
#include "render/shader_constants.hpp"
#include "render/world_mesh.hpp"

namespace varlo::testing {

// Two triangles over the whole target at depth `depth` (identity view),
// facing `normal`, at lightmap (0.5, 0.5) of `layer`, with `colour`.
std::vector<WorldMeshVertex> screen_quad(float layer, std::array<float, 3> colour = {1, 1, 1},
                                         std::array<float, 3> normal = {0, 0, 1}, float depth = 0.5f);

// A 128 x 128 page of one RGB colour.
std::vector<std::uint8_t> solid_page(std::uint8_t r, std::uint8_t g, std::uint8_t b);

Matrix4 identity_view();

// Scene inputs of the world pass alone.
SceneInputs world_scene(const Matrix4& view_proj, bool vertex_light, std::span<const WorldMeshVertex> extra = {});

// An orthographic view looking along -`normal` at `centre`: `units` world
// units a pixel, `centre` on the centre of pixel (`px`, `py`), depth
// 0.5 at the centre and smaller towards the viewer (`depth_units` deep each
// way).
Matrix4 ortho_view(std::array<float, 3> centre, std::array<float, 3> normal, float units, std::uint32_t width,
                   std::uint32_t height, float px, float py, float depth_units = 4096);

}  // namespace varlo::testing
