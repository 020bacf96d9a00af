#include "render/world_mesh.hpp"

#include "platform/fatal.hpp"

namespace varlo {

namespace {

std::array<float, 3> floats(const Vec3& v) { return {v.x, v.y, v.z}; }

void add_surfaces(const World& world, std::vector<WorldMeshVertex>& mesh) {
    std::size_t count = 0;
    for (const Surface& surface : world.surfaces) count += surface.indexes.size();
    mesh.reserve(count);
    for (const Surface& surface : world.surfaces) {
        const bool lit = surface.has_lightmap && surface.lightmap < world.lightmaps.size();
        const float layer = lit ? static_cast<float>(surface.lightmap) : vertex_lit_layer;
        for (const std::uint32_t index : surface.indexes) {
            if (index >= surface.vertices.size()) fatal("a surface index lies outside its vertices");
            const WorldVertex& v = surface.vertices[index];
            mesh.push_back({floats(v.position),
                            floats(v.normal),
                            {v.lightmap_u, v.lightmap_v, layer},
                            {static_cast<float>(v.colour[0]) / 255.0f, static_cast<float>(v.colour[1]) / 255.0f,
                             static_cast<float>(v.colour[2]) / 255.0f}});
        }
    }
}

void add_brush_faces(const World& world, std::vector<WorldMeshVertex>& mesh) {
    for (const Brush& brush : world.brushes) {
        for (const BrushFace& face : brush_faces(brush)) {
            for (std::size_t j = 1; j + 1 < face.points.size(); ++j) {
                for (const Vec3& point : {face.points[0], face.points[j], face.points[j + 1]}) {
                    mesh.push_back({floats(point), floats(face.normal), {0, 0, grid_layer}, {1, 1, 1}});
                }
            }
        }
    }
}

}  // namespace

std::vector<WorldMeshVertex> build_world_mesh(const World& world) {
    std::vector<WorldMeshVertex> mesh;
    if (!world.surfaces.empty()) {
        add_surfaces(world, mesh);
    } else {
        add_brush_faces(world, mesh);
    }
    return mesh;
}

}  // namespace varlo
