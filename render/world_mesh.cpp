#include "render/world_mesh.hpp"

#include <algorithm>
#include <functional>
#include <span>

#include "platform/fatal.hpp"
#include "platform/parallel_jobs.hpp"
#include "world/load_workers.hpp"

namespace varlo {

namespace {

std::array<float, 3> floats(const Vec3& v) { return {v.x, v.y, v.z}; }

WorldMeshVertex surface_vertex(const WorldVertex& v, float layer) {
    return {floats(v.position),
            floats(v.normal),
            {v.lightmap_u, v.lightmap_v, layer},
            {static_cast<float>(v.colour[0]) / 255.0f, static_cast<float>(v.colour[1]) / 255.0f,
             static_cast<float>(v.colour[2]) / 255.0f}};
}

// Below this many vertices the mesh is made on the caller alone: starting
// helpers would cost more than they save.
constexpr std::uint64_t vertices_worth_helpers = 65'536;

// Items (surfaces or brushes) are laid out one after the other: each writes
// its own range of the mesh, so the helpers of a map load can share them out
// and the result never depends on who made which.
std::vector<WorldMeshVertex> laid_out(std::span<const std::uint64_t> counts,
                                      const std::function<void(std::size_t, WorldMeshVertex*)>& fill) {
    std::vector<std::uint64_t> offsets(counts.size() + 1, 0);
    for (std::size_t i = 0; i < counts.size(); ++i) offsets[i + 1] = offsets[i] + counts[i];
    std::vector<WorldMeshVertex> mesh(static_cast<std::size_t>(offsets.back()));
    LoadWorkers workers(offsets.back() < vertices_worth_helpers ? 0 : helper_threads(7));
    workers.run(counts.size(), [&](std::size_t i) { fill(i, mesh.data() + offsets[i]); });
    return mesh;
}

std::vector<WorldMeshVertex> surfaces_mesh(const World& world) {
    std::vector<std::uint64_t> counts;
    counts.reserve(world.surfaces.size());
    for (const Surface& surface : world.surfaces) counts.push_back(surface.indexes.size());
    return laid_out(counts, [&world](std::size_t i, WorldMeshVertex* out) {
        const Surface& surface = world.surfaces[i];
        const bool lit = surface.has_lightmap && surface.lightmap < world.lightmaps.size();
        const float layer = lit ? static_cast<float>(surface.lightmap) : vertex_lit_layer;
        for (const std::uint32_t index : surface.indexes) {
            if (index >= surface.vertices.size()) fatal("a surface index lies outside its vertices");
            *out++ = surface_vertex(surface.vertices[index], layer);
        }
    });
}

std::uint64_t fan_vertices(const std::vector<BrushFace>& faces) {
    std::uint64_t count = 0;
    for (const BrushFace& face : faces) {
        if (face.points.size() >= 3) count += 3 * (face.points.size() - 2);
    }
    return count;
}

std::vector<WorldMeshVertex> brush_faces_mesh(const World& world) {
    const std::size_t brushes = world.brushes.size();
    std::vector<std::uint64_t> counts(brushes, 0);
    // The faces first, each brush's once and in parallel (they are cached on
    // the brush), so that every range's size is known before any is filled.
    LoadWorkers workers(brushes * 36 < vertices_worth_helpers ? 0 : helper_threads(7));
    workers.run(brushes, [&](std::size_t i) { counts[i] = fan_vertices(brush_faces(world.brushes[i])); });
    return laid_out(counts, [&world](std::size_t i, WorldMeshVertex* out) {
        for (const BrushFace& face : brush_faces(world.brushes[i])) {
            for (std::size_t j = 1; j + 1 < face.points.size(); ++j) {
                for (const Vec3& point : {face.points[0], face.points[j], face.points[j + 1]}) {
                    *out++ = {floats(point), floats(face.normal), {0, 0, grid_layer}, {1, 1, 1}};
                }
            }
        }
    });
}

}  // namespace

std::uint64_t world_mesh_vertex_bound(const World& world) {
    std::uint64_t count = 0;
    if (!world.surfaces.empty()) {
        for (const Surface& surface : world.surfaces) count += surface.indexes.size();
        return count;
    }
    // Each face starts as one plane's square and gains at most a corner per
    // other plane that cuts it.
    for (const Brush& brush : world.brushes) {
        const std::uint64_t planes = brush.planes.size();
        count += planes * 3 * (planes + 1);
    }
    return count;
}

std::uint64_t most_mesh_vertices(std::size_t file_bytes) {
    return std::min<std::uint64_t>(most_mesh_vertices_of_any_map, 262'144 + std::uint64_t{file_bytes} / 4);
}

std::vector<WorldMeshVertex> build_world_mesh(const World& world) {
    return world.surfaces.empty() ? brush_faces_mesh(world) : surfaces_mesh(world);
}

}  // namespace varlo
