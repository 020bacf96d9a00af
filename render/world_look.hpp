#pragma once

// Which paths of the world pixel program a draw can take: the faces' kinds
// of light in its vertices and the frame's settings. The renderer links one
// world program per look, so a frame without floor or wall images, without
// grid faces or with vertex light does none of that work per pixel.
// Entry points: world_face_kinds, world_look_for, world_look_index,
// world_look_defines.

#include <cstddef>
#include <span>
#include <string>

#include "render/world_mesh.hpp"

namespace varlo {

// The kinds of light the faces of a vertex list ask for, by their layer.
struct WorldFaceKinds {
    bool lightmapped = false;  // layer 0 or more
    bool vertex_lit = false;   // layer between -1.5 and 0 (-1)
    bool grid = false;         // layer -1.5 or less (-2)
    bool operator==(const WorldFaceKinds&) const = default;
};

WorldFaceKinds world_face_kinds(std::span<const WorldMeshVertex> vertices);

// Each flag true when some pixel of the draw may take that path.
struct WorldLook {
    bool floor_image = true;
    bool wall_image = true;
    bool lightmap = true;
    bool grid = true;
    bool vertex_colour = true;
    bool operator==(const WorldLook&) const = default;
};

inline constexpr std::size_t world_look_count = 32;

// The look of a draw of faces of the given kinds: images only when
// textured and set; vertex light turns lightmapped faces to their colours.
WorldLook world_look_for(const WorldFaceKinds& kinds, bool textured, bool floor_image, bool wall_image,
                         bool vertex_light);

// 0 ... world_look_count - 1, distinct for distinct looks; the full look
// (every flag true) is the last.
std::size_t world_look_index(const WorldLook& look);

// The "#define" lines that fix the world pixel program's constants to the
// look; empty for the full look, which is the program as written.
std::string world_look_defines(const WorldLook& look);

}  // namespace varlo
