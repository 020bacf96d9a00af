#pragma once

// The frame's step that keeps the renderer's look of the map in line with
// the surface cvars: the players' shadow picture (cg_shadowimage), the
// tints and repeat size (every frame), the floor and wall images and the
// sky. A picture is loaded only in a frame where its cvar's text changed,
// so a failing name is reported once and not retried every frame. The
// map's mesh, made on its own thread after a map load, is uploaded in the
// first frame that finds it done.
// Its record is MapSurfaces (records/view_records.hpp).
// Entry point: map_surfaces_step.

#include "varlo/view/records/view_records.hpp"

namespace varlo {

struct ClientApp;

void map_surfaces_step(ClientApp& app);

}  // namespace varlo
