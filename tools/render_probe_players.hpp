#pragma once

// The render probe's "client_scene": players run through the client's own
// frame code (animation, bodies, posing, the first-person gun, hitbox
// lines) over a list of timed frames, drawn as the last frame leaves them,
// seen from a perspective camera. Entry points: ClientSceneDraws,
// client_scene_draws, perspective_view.

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/game_files.hpp"
#include "platform/result.hpp"
#include "render/decal_pass.hpp"
#include "render/line_segments.hpp"
#include "render/model_pass.hpp"
#include "render/renderer.hpp"
#include "render/world_mesh.hpp"
#include "world/world.hpp"

namespace varlo {

struct ClientSceneDraws {
    std::vector<ModelDraw> models;
    std::vector<LineSegment> lines;
    float line_width = 0;
    std::optional<Matrix4> view_proj;  // when the scene names a "camera"
    std::vector<DecalVertex> shadows;   // with "shadows" {cg_shadowalpha, cg_shadowscale} and a map
    std::vector<WorldMeshVertex> triangles;  // the boxes drawn while no player model is named
    std::vector<std::string> report;   // one line per drawn player and body
};

// Camera at `eye` looking along yaw and pitch (degrees), `fov` degrees
// wide, depth 4 to 16384: the client's own projection.
Matrix4 perspective_view(std::array<float, 3> eye, float yaw, float pitch, float fov, float aspect);

// `world` is the scene's map when it names one: the shadows and the
// third-person camera ("camera" {"third_person": true}) need it.
Result<ClientSceneDraws> client_scene_draws(Renderer& renderer, GameFiles& files, const nlohmann::json& scene,
                                            float aspect, const World* world);

}  // namespace varlo
