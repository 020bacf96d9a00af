#include "render/world_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <utility>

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
// and the result never depends on who made which. Each range becomes the
// item's run, with its sides and clusters and the bounds of what it wrote.
struct LaidOutItem {
    std::uint64_t count = 0;
    SurfaceSides sides = SurfaceSides::both;
    std::span<const std::int32_t> clusters;
};

// How far off its plane a vertex of a planar run may lie, in world units,
// and how far apart two of its triangles' normals may point (a cosine).
constexpr double plane_tolerance = 0.01;
constexpr double normal_agreement = 0.9999;
// Triangles below this doubled area (square units) cover no pixel worth a
// direction and do not decide whether a run is planar.
constexpr double least_doubled_area = 1e-6;
// Whether the GPU takes a triangle (a, b, c) for a front face when the eye
// lies on the side its (b - a) x (c - a) points to (+1) or the other (-1):
// the view's reflection of the map's right-handed axes and Direct3D's
// clockwise fronts together.
constexpr double front_side_sign = -1.0;

using Point = std::array<double, 3>;

Point point_of(const WorldMeshVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

Point doubled_area_normal(const Point& a, const Point& b, const Point& c) {
    const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Point w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

double length_of(const Point& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

// The plane a run's triangles share, signed towards the side that sees
// them as front faces; none when any vertex leaves it or any triangle of
// some area winds the other way.
std::optional<std::array<float, 4>> shared_front_plane(std::span<const WorldMeshVertex> vertices) {
    if (vertices.size() < 3 || vertices.size() % 3 != 0) return std::nullopt;
    // The largest triangle gives the plane.
    Point normal{};
    Point on_plane{};
    double largest = 0;
    for (std::size_t t = 0; t + 2 < vertices.size(); t += 3) {
        const Point a = point_of(vertices[t]);
        const Point n = doubled_area_normal(a, point_of(vertices[t + 1]), point_of(vertices[t + 2]));
        if (const double area = length_of(n); area > largest) {
            largest = area;
            normal = n;
            on_plane = a;
        }
    }
    if (largest < least_doubled_area) return std::nullopt;
    for (double& k : normal) k /= largest;
    const double d = -(normal[0] * on_plane[0] + normal[1] * on_plane[1] + normal[2] * on_plane[2]);
    for (std::size_t t = 0; t + 2 < vertices.size(); t += 3) {
        const Point a = point_of(vertices[t]);
        const Point n = doubled_area_normal(a, point_of(vertices[t + 1]), point_of(vertices[t + 2]));
        const double area = length_of(n);
        if (area >= least_doubled_area &&
            (normal[0] * n[0] + normal[1] * n[1] + normal[2] * n[2]) / area < normal_agreement) {
            return std::nullopt;
        }
    }
    for (const WorldMeshVertex& v : vertices) {
        const Point p = point_of(v);
        if (std::abs(normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2] + d) > plane_tolerance) return std::nullopt;
    }
    return std::array<float, 4>{static_cast<float>(front_side_sign * normal[0]),
                                static_cast<float>(front_side_sign * normal[1]),
                                static_cast<float>(front_side_sign * normal[2]), static_cast<float>(front_side_sign * d)};
}

WorldMesh laid_out(std::span<const LaidOutItem> items, const std::function<void(std::size_t, WorldMeshVertex*)>& fill) {
    WorldMesh mesh;
    std::vector<WorldMeshRun>& runs = mesh.layout.runs;
    runs.resize(items.size());
    std::uint64_t vertices = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        runs[i].first = static_cast<std::uint32_t>(vertices);
        runs[i].count = static_cast<std::uint32_t>(items[i].count);
        runs[i].sides = items[i].sides;
        runs[i].first_cluster = static_cast<std::uint32_t>(mesh.layout.clusters.size());
        runs[i].cluster_count = static_cast<std::uint32_t>(items[i].clusters.size());
        mesh.layout.clusters.insert(mesh.layout.clusters.end(), items[i].clusters.begin(), items[i].clusters.end());
        vertices += items[i].count;
    }
    mesh.vertices.resize(static_cast<std::size_t>(vertices));
    LoadWorkers workers(vertices < vertices_worth_helpers ? 0 : helper_threads(7));
    workers.run(items.size(), [&](std::size_t i) {
        WorldMeshRun& run = runs[i];
        WorldMeshVertex* const out = mesh.vertices.data() + run.first;
        fill(i, out);
        if (run.count == 0) return;
        run.mins = out[0].position;
        run.maxs = out[0].position;
        for (const WorldMeshVertex& v : std::span<const WorldMeshVertex>(out, run.count)) {
            for (std::size_t k = 0; k < 3; ++k) {
                run.mins[k] = std::min(run.mins[k], v.position[k]);
                run.maxs[k] = std::max(run.maxs[k], v.position[k]);
            }
        }
        run.front_plane = shared_front_plane({out, run.count});
    });
    return mesh;
}

// The draw order of the surfaces: by the sides that show, then by first
// cluster (those in none last), the map's order within.
std::vector<std::size_t> surface_order(const World& world, std::span<const SurfaceSides> sides) {
    std::vector<std::size_t> order(world.surfaces.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto key = [&](std::size_t i) {
        const std::vector<std::int32_t>& clusters = world.surfaces[i].clusters;
        const std::int64_t cluster = clusters.empty() ? std::int64_t{1} << 40 : std::int64_t{clusters.front()};
        return std::pair{static_cast<int>(sides[i]), cluster};
    };
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return order;
}

WorldMesh surfaces_mesh(const World& world, const ShaderSides& shader_sides) {
    std::vector<SurfaceSides> sides;
    sides.reserve(world.surfaces.size());
    for (const Surface& surface : world.surfaces) sides.push_back(shader_sides.of(surface.shader));
    const std::vector<std::size_t> order = surface_order(world, sides);
    std::vector<LaidOutItem> items;
    items.reserve(order.size());
    for (const std::size_t i : order) {
        const Surface& surface = world.surfaces[i];
        items.push_back({surface.indexes.size(), sides[i], surface.clusters});
    }
    WorldMesh mesh = laid_out(items, [&](std::size_t item, WorldMeshVertex* out) {
        const Surface& surface = world.surfaces[order[item]];
        const bool lit = surface.has_lightmap && surface.lightmap < world.lightmaps.size();
        const float layer = lit ? static_cast<float>(surface.lightmap) : vertex_lit_layer;
        for (const std::uint32_t index : surface.indexes) {
            if (index >= surface.vertices.size()) fatal("a surface index lies outside its vertices");
            *out++ = surface_vertex(surface.vertices[index], layer);
        }
    });
    mesh.layout.visibility = world.tree;
    return mesh;
}

std::uint64_t fan_vertices(const std::vector<BrushFace>& faces) {
    std::uint64_t count = 0;
    for (const BrushFace& face : faces) {
        if (face.points.size() >= 3) count += 3 * (face.points.size() - 2);
    }
    return count;
}

WorldMesh brush_faces_mesh(const World& world) {
    const std::size_t brushes = world.brushes.size();
    std::vector<LaidOutItem> items(brushes);
    // The faces first, each brush's once and in parallel (they are cached on
    // the brush), so that every range's size is known before any is filled.
    LoadWorkers workers(brushes * 36 < vertices_worth_helpers ? 0 : helper_threads(7));
    workers.run(brushes, [&](std::size_t i) { items[i].count = fan_vertices(brush_faces(world.brushes[i])); });
    return laid_out(items, [&world](std::size_t i, WorldMeshVertex* out) {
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

WorldMesh build_world_mesh(const World& world, const ShaderSides& sides) {
    return world.surfaces.empty() ? brush_faces_mesh(world) : surfaces_mesh(world, sides);
}

}  // namespace varlo
