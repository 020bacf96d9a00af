/*
 * Reduces a draw's vertices and settings to five flags, then turns these into a program's index
 * and its "#define" lines. Both results number the flags by their place in one shared array, so
 * they agree on which flag is which.
 */
#include "render/world_look.hpp"

#include <array>

#include <fmt/format.h>

namespace varlo {

WorldFaceKinds world_face_kinds(std::span<const WorldMeshVertex> vertices) {
    WorldFaceKinds kinds;
    for (const WorldMeshVertex& vertex : vertices) {
        const float layer = vertex.uv_layer[2];
        // The layer is a float, so the cut at -1.5 lies midway between -1 and -2 instead of
        // testing for equality. An empty list leaves every kind false.
        if (layer >= 0.0f) {
            kinds.lightmapped = true;
        } else if (layer <= -1.5f) {
            kinds.grid = true;
        } else {
            kinds.vertex_lit = true;
        }
    }
    return kinds;
}

WorldLook world_look_for(const WorldFaceKinds& kinds, bool textured, bool floor_image, bool wall_image,
                         bool vertex_light) {
    return {.floor_image = textured && floor_image,
            .wall_image = textured && wall_image,
            .lightmap = kinds.lightmapped && !vertex_light,
            .grid = kinds.grid,
            .vertex_colour = kinds.vertex_lit || (kinds.lightmapped && vertex_light)};
}

namespace {

// In the order of the program's constant ids.
std::array<bool, 5> flags(const WorldLook& look) {
    return {look.floor_image, look.wall_image, look.lightmap, look.grid, look.vertex_colour};
}

}  // namespace

std::size_t world_look_index(const WorldLook& look) {
    std::size_t index = 0;
    const std::array<bool, 5> each = flags(look);
    for (std::size_t id = 0; id < each.size(); ++id) {
        // Flag id adds 2^id: floor_image and lightmap alone give 1 + 4 = 5, and all five give 31.
        if (each[id]) index |= std::size_t{1} << id;
    }
    return index;
}

std::string world_look_defines(const WorldLook& look) {
    std::string defines;
    const std::array<bool, 5> each = flags(look);
    for (std::size_t id = 0; id < each.size(); ++id) {
        if (!each[id]) defines += fmt::format("#define SPIRV_CROSS_CONSTANT_ID_{} false\n", id);
    }
    return defines;
}

}  // namespace varlo
