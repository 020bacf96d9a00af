#include "world/bsp_tables.hpp"

#include <algorithm>


namespace varlo {

namespace {

bool collides(const BspTables& tables, std::int64_t shader_index) {
    const ShaderFlags* shader = tables.shader(shader_index);
    return shader != nullptr && (shader->content_flags & collision_contents) != 0;
}

Brush make_brush(const BspTables& tables, const BrushRecord& record) {
    const std::int64_t first = record.first_side;
    const std::int64_t end = first + std::int64_t{record.side_count};
    std::vector<Plane> planes;
    std::vector<std::uint32_t> flags;
    for (std::int64_t s = first; s < end; ++s) {
        const BrushSideRecord& side = tables.brush_sides[static_cast<std::size_t>(s)];
        if (side.plane < 0 || static_cast<std::uint64_t>(side.plane) >= tables.planes.size()) continue;
        planes.push_back(tables.planes[static_cast<std::size_t>(side.plane)]);
        const ShaderFlags* shader = tables.shader(side.shader);
        flags.push_back(shader != nullptr ? shader->surface_flags : 0);
    }
    Brush brush = Brush::from_planes(std::move(planes));
    brush.side_flags = std::move(flags);
    return brush;
}

constexpr std::size_t chunk_brushes = 256;

bool side_range_inside(const BspTables& tables, const BrushRecord& record) {
    return record.first_side >= 0 && record.side_count >= 0 &&
           std::uint64_t{static_cast<std::uint32_t>(record.first_side)} + static_cast<std::uint32_t>(record.side_count) <=
               tables.brush_sides.size();
}

}  // namespace

std::vector<Brush> model_brushes(const BspTables& tables, std::uint64_t model_index, bool solid_only) {
    LoadWorkers caller_only(0);
    return model_brushes(tables, model_index, solid_only, caller_only);
}

std::vector<Brush> model_brushes(const BspTables& tables, std::uint64_t model_index, bool solid_only,
                                 LoadWorkers& workers) {
    std::vector<Brush> result;
    if (model_index >= tables.models.size()) return result;
    const ModelRecord& model = tables.models[static_cast<std::size_t>(model_index)];
    // Taken as unsigned: a negative first brush selects nothing, a negative
    // count everything from the first on.
    const auto first = static_cast<std::uint64_t>(model.first_brush);
    const auto count = static_cast<std::uint64_t>(model.brush_count);
    const std::uint64_t total = tables.brushes.size();
    if (first >= total) return result;
    const std::uint64_t end = first + std::min(count, total - first);
    std::vector<const BrushRecord*> kept;
    for (std::uint64_t b = first; b < end; ++b) {
        const BrushRecord& record = tables.brushes[static_cast<std::size_t>(b)];
        if (solid_only && !collides(tables, record.shader)) continue;
        if (!side_range_inside(tables, record)) continue;
        kept.push_back(&record);
    }
    // Each brush's faces and bounds depend only on its own planes, so a big
    // model's brushes are made over helper threads, each into its own place.
    result.resize(kept.size());
    const std::size_t chunks = (kept.size() + chunk_brushes - 1) / chunk_brushes;
    workers.run(chunks, [&](std::size_t chunk) {
        const std::size_t stop = std::min(kept.size(), (chunk + 1) * chunk_brushes);
        for (std::size_t i = chunk * chunk_brushes; i < stop; ++i) result[i] = make_brush(tables, *kept[i]);
    });
    return result;
}

}  // namespace varlo
