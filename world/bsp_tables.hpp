#pragma once

// The IBSP records that brushes are built from (shaders, brush sides,
// brushes, models) and model_brushes, which turns one model's records into
// collision brushes.

#include <cstdint>
#include <vector>

#include "world/brush.hpp"
#include "world/load_workers.hpp"
#include "world/vec.hpp"

namespace varlo {

// Content flags that make a brush or patch collide: solid and player clip.
inline constexpr std::uint32_t collision_contents = 0x10001;
// Surface flags that keep a surface from being drawn: sky and no draw.
inline constexpr std::uint32_t hidden_surface_flags = 0x84;

struct ShaderFlags {
    std::uint32_t surface_flags = 0;
    std::uint32_t content_flags = 0;
};

struct BrushSideRecord {
    std::int64_t plane = 0;
    std::int64_t shader = 0;
};

struct ModelRecord {
    Vec3 mins;
    Vec3 maxs;
    std::int64_t first_brush = 0;
    std::int64_t brush_count = 0;
};

struct BrushRecord {
    std::int32_t first_side = 0;
    std::int32_t side_count = 0;
    std::int32_t shader = 0;
};

// The map's records that brushes are made from, as read from the file.
struct BspTables {
    std::vector<ShaderFlags> shaders;
    std::vector<Plane> planes;
    std::vector<BrushSideRecord> brush_sides;
    std::vector<ModelRecord> models;
    std::vector<BrushRecord> brushes;

    // The shader of an index that may be out of range (negative included).
    const ShaderFlags* shader(std::int64_t index) const {
        return index >= 0 && static_cast<std::uint64_t>(index) < shaders.size()
                   ? &shaders[static_cast<std::size_t>(index)]
                   : nullptr;
    }
};

// The brushes of one model (model 0 is the world), in record order; with
// solid_only, only those whose shader collides. Empty for a model the map
// does not have.
std::vector<Brush> model_brushes(const BspTables& tables, std::uint64_t model_index, bool solid_only);
// The same, with a big model's brushes made over the helpers.
std::vector<Brush> model_brushes(const BspTables& tables, std::uint64_t model_index, bool solid_only,
                                 LoadWorkers& workers);

}  // namespace varlo
