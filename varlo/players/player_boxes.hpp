#pragma once

// Players drawn without any player model: each live player becomes a
// plain 30 x 30 box from 24 below its origin to 32 above it (16 while
// crouched), lit from one fixed direction, as triangles of the frame's
// dynamic triangle list. Entry point: append_player_boxes.

#include <span>
#include <vector>

#include "render/world_mesh.hpp"
#include "varlo/players/player_animation.hpp"

namespace varlo {

// Dead players are left out. Each face is fanned from its first point;
// vertices carry the face normal, u = v = 0, lightmap layer -1 and the
// colour (0.45, 0.25, 0.15) x (0.75 + 0.25 x normal . light).
void append_player_boxes(std::span<const PlayerFrameInput> players, std::vector<WorldMeshVertex>& triangles);

}  // namespace varlo
