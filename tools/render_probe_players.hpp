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
#include "render/line_segments.hpp"
#include "render/model_pass.hpp"
#include "render/renderer.hpp"

namespace varlo {

struct ClientSceneDraws {
    std::vector<ModelDraw> models;
    std::vector<LineSegment> lines;
    float line_width = 0;
    std::optional<Matrix4> view_proj;  // when the scene names a "camera"
    std::vector<std::string> report;   // one line per drawn player and body
};

// Camera at `eye` looking along yaw and pitch (degrees), `fov` degrees
// wide, depth 4 to 16384.
Matrix4 perspective_view(std::array<float, 3> eye, float yaw, float pitch, float fov, float aspect);

Result<ClientSceneDraws> client_scene_draws(Renderer& renderer, GameFiles& files, const nlohmann::json& scene,
                                            float aspect);

}  // namespace varlo
