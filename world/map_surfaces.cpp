#include "world/map_surfaces.hpp"

#include <algorithm>
#include <utility>

#include "world/patch.hpp"

namespace varlo {

namespace {

bool range_inside(std::int32_t first, std::int32_t count, std::size_t list_length) {
    return first >= 0 && count >= 0 &&
           std::uint64_t{static_cast<std::uint32_t>(first)} + static_cast<std::uint32_t>(count) <= list_length;
}

// Width x height is compared in 64 bits, so a huge claimed size can never
// wrap around to the vertex count and make the tessellation allocate for it.
bool patch_fits(const SurfaceRecord& record) {
    return is_patch_size(record.patch_width, record.patch_height) &&
           std::int64_t{record.patch_width} * std::int64_t{record.patch_height} == std::int64_t{record.vertex_count};
}

}  // namespace

std::uint64_t tessellated_vertices(const SurfaceRecord& record, std::span<const ShaderFlags> shaders,
                                   std::size_t vertex_count) {
    if (record.shader < 0 || static_cast<std::size_t>(record.shader) >= shaders.size()) return 0;
    const ShaderFlags& shader = shaders[static_cast<std::size_t>(record.shader)];
    if (static_cast<SurfaceType>(record.type) != SurfaceType::Patch) return 0;
    if (!range_inside(record.first_vertex, record.vertex_count, vertex_count) || !patch_fits(record)) return 0;
    const bool solid = (shader.content_flags & collision_contents) != 0;
    const bool drawn = (shader.surface_flags & hidden_surface_flags) == 0;
    if (!solid && !drawn) return 0;
    const auto blocks = static_cast<std::uint64_t>((record.patch_width - 1) / 2) *
                        static_cast<std::uint64_t>((record.patch_height - 1) / 2);
    constexpr auto block_vertices = static_cast<std::uint64_t>((patch_steps + 1) * (patch_steps + 1));
    return blocks * block_vertices;
}

MapSurfaceParts map_surface_parts(const SurfaceRecord& record, std::span<const ShaderFlags> shaders,
                                  std::span<const WorldVertex> vertices, std::span<const std::uint32_t> indexes) {
    MapSurfaceParts parts;
    if (record.shader < 0 || static_cast<std::size_t>(record.shader) >= shaders.size()) return parts;
    const ShaderFlags& shader = shaders[static_cast<std::size_t>(record.shader)];
    if (!range_inside(record.first_vertex, record.vertex_count, vertices.size())) return parts;
    const std::span<const WorldVertex> own = vertices.subspan(static_cast<std::size_t>(record.first_vertex),
                                                              static_cast<std::size_t>(record.vertex_count));
    const bool drawn = (shader.surface_flags & hidden_surface_flags) == 0;
    const auto lightmap = static_cast<std::uint32_t>(record.lightmap);
    const bool has_lightmap = record.lightmap >= 0;

    switch (static_cast<SurfaceType>(record.type)) {
    case SurfaceType::Patch: {
        if (!patch_fits(record)) return parts;
        const bool solid = (shader.content_flags & collision_contents) != 0;
        if (!solid && !drawn) return parts;
        // The mesh does not depend on the lightmap, so one tessellation serves
        // both the collision and the drawing.
        parts.mesh = tessellate_patch(own, record.patch_width, record.patch_height, has_lightmap, lightmap);
        parts.collides = solid;
        parts.drawn = drawn;
        return parts;
    }
    case SurfaceType::Planar:
    case SurfaceType::TriangleSoup: {
        if (!drawn || !range_inside(record.first_index, record.index_count, indexes.size())) return parts;
        const std::span<const std::uint32_t> own_indexes = indexes.subspan(
            static_cast<std::size_t>(record.first_index), static_cast<std::size_t>(record.index_count));
        const auto vertex_count = static_cast<std::uint32_t>(record.vertex_count);
        if (std::ranges::any_of(own_indexes, [&](std::uint32_t i) { return i >= vertex_count; })) return parts;
        parts.drawn = true;
        parts.mesh = Surface{.has_lightmap = has_lightmap,
                              .lightmap = lightmap,
                              .vertices = {own.begin(), own.end()},
                              .indexes = {own_indexes.begin(), own_indexes.end()},
                              .shader = {},
                              .clusters = {}};
        return parts;
    }
    }
    return parts;
}

void push_surface(std::vector<Surface>& surfaces, Surface surface) { surfaces.push_back(std::move(surface)); }

std::vector<std::vector<std::uint8_t>> lightmap_pages(std::span<const std::uint8_t> lump) {
    std::vector<std::vector<std::uint8_t>> pages;
    pages.reserve(lump.size() / lightmap_page_bytes);
    for (std::size_t offset = 0; offset + lightmap_page_bytes <= lump.size(); offset += lightmap_page_bytes) {
        pages.emplace_back(lump.begin() + static_cast<std::ptrdiff_t>(offset),
                           lump.begin() + static_cast<std::ptrdiff_t>(offset + lightmap_page_bytes));
    }
    return pages;
}

}  // namespace varlo
