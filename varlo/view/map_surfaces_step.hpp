#pragma once

// The frame's step that keeps the renderer's look of the map in line with
// the surface cvars: the players' shadow picture (cg_shadowimage), the
// tints and repeat size (every frame), the floor and wall images and the
// sky. A picture is loaded only in a frame where its cvar's text changed,
// so a failing name is reported once and not retried every frame. The
// map's mesh, made on its own thread after a map load, is uploaded in the
// first frame that finds it done.
// Entry points: MapSurfaces, map_surfaces_step.

#include <optional>
#include <string>

#include "render/images.hpp"
#include "render/world_mesh_job.hpp"

namespace varlo {

struct ClientApp;

// The texts last tried and the shadow texture made from them.
struct MapSurfaces {
    std::optional<std::string> shadow_text;  // none before the first frame
    std::optional<TextureId> shadow_texture;  // none: no shadows are drawn
    std::string floor_text;
    std::string wall_text;
    std::string sky_text;
    std::optional<WorldMeshJob> world_mesh;  // the loaded map's mesh while it is made
};

void map_surfaces_step(ClientApp& app);

}  // namespace varlo
