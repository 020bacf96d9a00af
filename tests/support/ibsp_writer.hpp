#pragma once

// Synthetic IBSP files for tests: write_ibsp turns an IbspMap (each list one
// lump's records) into a file, and the helpers rewrite a written file's lump
// entries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "world/brush.hpp"
#include "world/bsp_tables.hpp"
#include "world/map_surfaces.hpp"
#include "world/surface.hpp"

namespace varlo::testing {

// Lump indexes of an IBSP file.
enum IbspLump : std::size_t {
    ibsp_entities = 0,
    ibsp_shaders = 1,
    ibsp_planes = 2,
    ibsp_nodes = 3,
    ibsp_leafs = 4,
    ibsp_leaf_surfaces = 5,
    ibsp_leaf_brushes = 6,
    ibsp_models = 7,
    ibsp_brushes = 8,
    ibsp_brush_sides = 9,
    ibsp_vertices = 10,
    ibsp_indexes = 11,
    ibsp_fogs = 12,
    ibsp_surfaces = 13,
    ibsp_lightmaps = 14,
    ibsp_light_grid = 15,
    ibsp_visibility = 16,
};
inline constexpr std::size_t ibsp_lump_count = 17;

struct IbspNodeRecord {
    std::int32_t plane = 0;
    std::int32_t front = 0;
    std::int32_t back = 0;
};

struct IbspModelRecord {
    Vec3 mins;
    Vec3 maxs;
    std::int32_t first_brush = 0;
    std::int32_t brush_count = 0;
};

// The content of a synthetic map; every list becomes its lump's records,
// filled with the fields the world reads and zeros elsewhere.
struct IbspMap {
    std::int32_t version = 46;
    std::string entities;
    std::vector<ShaderFlags> shaders;
    // Names of the shaders by index; a shader without one has an empty name.
    std::vector<std::string> shader_names;
    std::vector<Plane> planes;
    std::vector<IbspNodeRecord> nodes;
    std::vector<std::int32_t> leaf_clusters;
    // Per leaf, its first entry and entry count in leaf_surfaces (zeros for
    // leaves past the list's end).
    std::vector<std::array<std::int32_t, 2>> leaf_surface_runs;
    std::vector<std::int32_t> leaf_surfaces;  // surface record indexes
    std::vector<IbspModelRecord> models;
    std::vector<BrushRecord> brushes;
    std::vector<BrushSideRecord> brush_sides;
    std::vector<WorldVertex> vertices;
    std::vector<std::uint32_t> indexes;
    std::vector<SurfaceRecord> surfaces;
    std::string lightmaps;
    std::string visibility;
    // Bytes added after a lump's records (a partial record, for example).
    std::array<std::string, ibsp_lump_count> tails;
};

// The file: the 144-byte header, then the lumps in index order.
std::vector<std::uint8_t> write_ibsp(const IbspMap& map);

// Rewrites one lump entry of a written file.
void set_lump_entry(std::vector<std::uint8_t>& file, std::size_t lump, std::int32_t offset, std::int32_t length);

// The offset and length of one lump entry of a written file.
std::pair<std::int32_t, std::int32_t> lump_entry(const std::vector<std::uint8_t>& file, std::size_t lump);

// The visibility lump's bytes: its head, then the rows.
std::string visibility_lump(std::int32_t clusters, std::int32_t row_size, const std::string& rows);

}  // namespace varlo::testing
