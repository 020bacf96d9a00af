#pragma once

// Surfaces of a map file: which records collide (solid patches) and which are
// drawn (map_surface_parts), the render list they go to, and the lightmap
// pages.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "world/brush.hpp"
#include "world/bsp_tables.hpp"
#include "world/surface.hpp"

namespace varlo {

enum class SurfaceType : std::int32_t { Planar = 1, Patch = 2, TriangleSoup = 3 };

// The fields of one surfaces-lump record the world uses.
struct SurfaceRecord {
    std::int32_t shader = 0;
    std::int32_t type = 0;
    std::int32_t first_vertex = 0;
    std::int32_t vertex_count = 0;
    std::int32_t first_index = 0;
    std::int32_t index_count = 0;
    std::int32_t lightmap = 0;
    std::int32_t patch_width = 0;
    std::int32_t patch_height = 0;
};

// What the map's records give for one surface: a mesh that is drawn, or
// whose triangles become collision brushes (a solid patch, patch_brushes),
// or both; absent when the record gives neither.
struct MapSurfaceParts {
    std::optional<Surface> mesh;
    bool drawn = false;
    bool collides = false;
};

// Applies the rules that decide whether a surface record collides (solid
// patches) and whether it is drawn. Records with a bad shader, vertex range,
// index range or patch size give nothing.
// How many vertices map_surface_parts tessellates for the record: the
// patch's 81 per block when it is tessellated at all, else 0. Lets a loader
// bound the cost of a map's curves before making any of them.
std::uint64_t tessellated_vertices(const SurfaceRecord& record, std::span<const ShaderFlags> shaders,
                                   std::size_t vertex_count);

MapSurfaceParts map_surface_parts(const SurfaceRecord& record, std::span<const ShaderFlags> shaders,
                                  std::span<const WorldVertex> vertices, std::span<const std::uint32_t> indexes);

// Appends one surface to the world's render list, which keeps the order of
// the surfaces lump.
void push_surface(std::vector<Surface>& surfaces, Surface surface);

// The whole pages of a lightmap lump; a shorter block at the end is dropped.
std::vector<std::vector<std::uint8_t>> lightmap_pages(std::span<const std::uint8_t> lump);

}  // namespace varlo
