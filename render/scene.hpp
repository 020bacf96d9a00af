#pragma once

// One frame's 3D view, drawn into our framebuffer after begin_frame has
// cleared it and before the UI: the map's static mesh, the frame's extra
// world triangles, the sky, the shadow decals, the posed models with their
// outline, and the lines (tested against a copy of the depth taken before
// the models). Each pass binds every state it relies on; the world's
// depth and rasterizer states are the base the later passes return to.
// A frame without targets (after a failed resize) draws nothing.
// Entry point: draw_scene.

#include <optional>
#include <span>

#include "platform/result.hpp"
#include "render/decal_pass.hpp"
#include "render/line_segments.hpp"
#include "render/model_pass.hpp"
#include "render/shader_constants.hpp"
#include "render/world_mesh.hpp"
#include "world/vec.hpp"

namespace varlo {

class Renderer;

// Borrowed for the call.
struct SceneInputs {
    Matrix4 view_proj{};  // column by column
    // Where the eye is, to draw only what the map lets it see; none draws
    // the map's surfaces from everywhere.
    std::optional<Vec3> eye;
    bool vertex_light = false;
    std::span<const WorldMeshVertex> world_triangles;  // three vertices per triangle
    DecalBatch decals;
    std::span<const LineSegment> lines;
    float line_width = 0;  // pixels
    std::span<const ModelDraw> models;
    float outline_width = 0;  // pixels; 0 draws no outline
};

// The first GL error met ends the call; the rest of the scene is then missing.
Status draw_scene(Renderer& renderer, const SceneInputs& inputs);

}  // namespace varlo
