#pragma once

// The render records of a world: vertices exactly as the renderer takes them,
// surfaces as triangle lists, lightmap pages.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "world/vec.hpp"

namespace varlo {

// One vertex exactly as the renderer receives it: eight floats, then four
// colour bytes (red, green, blue, alpha).
struct WorldVertex {
    float lightmap_u = 0;
    float lightmap_v = 0;
    Vec3 position;
    Vec3 normal;
    std::array<std::uint8_t, 4> colour{};
};
static_assert(sizeof(WorldVertex) == 36);

// One mesh to draw: a triangle list into its own vertices.
struct Surface {
    bool has_lightmap = false;
    // Index into the world's lightmap pages when has_lightmap; not checked
    // against the number of pages.
    std::uint32_t lightmap = 0;
    std::vector<WorldVertex> vertices;
    std::vector<std::uint32_t> indexes;
    // The name of the surface's shader as the map gives it ("" when it has
    // none): the shader scripts say by this name whether both sides show.
    std::string shader;
    // The visibility clusters of the leaves that list the surface, each once;
    // empty when no leaf in a cluster lists it (it is then always drawn).
    std::vector<std::int32_t> clusters;
};

// 128 x 128 texels of red, green, blue, row by row.
inline constexpr std::size_t lightmap_page_bytes = 49152;

}  // namespace varlo
