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
// its own ranges of the vertices and indexes, so the helpers of a map load
// can share them out and the result never depends on who made which. Each
// index range becomes the item's run, with its sides and clusters and the
// bounds of what it drew.
struct LaidOutItem {
    std::uint64_t vertices = 0;
    std::uint64_t indexes = 0;
    SurfaceSides sides = SurfaceSides::both;
    std::span<const std::int32_t> clusters;
};

// Where an item writes: its vertices, and its indexes, which count from the
// mesh's start (`first_vertex` is the first of its own).
struct ItemOutput {
    WorldMeshVertex* vertices = nullptr;
    std::uint32_t* indexes = nullptr;
    std::uint32_t first_vertex = 0;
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
std::optional<std::array<float, 4>> shared_front_plane(std::span<const WorldMeshVertex> vertices,
                                                       std::span<const std::uint32_t> indexes) {
    if (indexes.size() < 3 || indexes.size() % 3 != 0) return std::nullopt;
    const auto corner = [&](std::size_t i) { return point_of(vertices[indexes[i]]); };
    // The largest triangle gives the plane.
    Point normal{};
    Point on_plane{};
    double largest = 0;
    for (std::size_t t = 0; t + 2 < indexes.size(); t += 3) {
        const Point a = corner(t);
        const Point n = doubled_area_normal(a, corner(t + 1), corner(t + 2));
        if (const double area = length_of(n); area > largest) {
            largest = area;
            normal = n;
            on_plane = a;
        }
    }
    if (largest < least_doubled_area) return std::nullopt;
    for (double& k : normal) k /= largest;
    const double d = -(normal[0] * on_plane[0] + normal[1] * on_plane[1] + normal[2] * on_plane[2]);
    for (std::size_t t = 0; t + 2 < indexes.size(); t += 3) {
        const Point a = corner(t);
        const Point n = doubled_area_normal(a, corner(t + 1), corner(t + 2));
        const double area = length_of(n);
        if (area >= least_doubled_area &&
            (normal[0] * n[0] + normal[1] * n[1] + normal[2] * n[2]) / area < normal_agreement) {
            return std::nullopt;
        }
    }
    for (const std::uint32_t index : indexes) {
        const Point p = point_of(vertices[index]);
        if (std::abs(normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2] + d) > plane_tolerance) return std::nullopt;
    }
    return std::array<float, 4>{static_cast<float>(front_side_sign * normal[0]),
                                static_cast<float>(front_side_sign * normal[1]),
                                static_cast<float>(front_side_sign * normal[2]), static_cast<float>(front_side_sign * d)};
}

WorldMesh laid_out(std::span<const LaidOutItem> items,
                   const std::function<void(std::size_t, const ItemOutput&)>& fill) {
    WorldMesh mesh;
    std::vector<WorldMeshRun>& runs = mesh.layout.runs;
    runs.resize(items.size());
    std::vector<std::uint32_t> first_vertices(items.size());
    std::uint64_t vertices = 0;
    std::uint64_t indexes = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        first_vertices[i] = static_cast<std::uint32_t>(vertices);
        runs[i].first = static_cast<std::uint32_t>(indexes);
        runs[i].count = static_cast<std::uint32_t>(items[i].indexes);
        runs[i].sides = items[i].sides;
        runs[i].first_cluster = static_cast<std::uint32_t>(mesh.layout.clusters.size());
        runs[i].cluster_count = static_cast<std::uint32_t>(items[i].clusters.size());
        mesh.layout.clusters.insert(mesh.layout.clusters.end(), items[i].clusters.begin(), items[i].clusters.end());
        vertices += items[i].vertices;
        indexes += items[i].indexes;
    }
    mesh.vertices.resize(static_cast<std::size_t>(vertices));
    mesh.indexes.resize(static_cast<std::size_t>(indexes));
    LoadWorkers workers(indexes < vertices_worth_helpers ? 0 : helper_threads(7));
    workers.run(items.size(), [&](std::size_t i) {
        WorldMeshRun& run = runs[i];
        fill(i, {mesh.vertices.data() + first_vertices[i], mesh.indexes.data() + run.first, first_vertices[i]});
        if (run.count == 0) return;
        const std::span<const std::uint32_t> drawn(mesh.indexes.data() + run.first, run.count);
        run.mins = mesh.vertices[drawn.front()].position;
        run.maxs = run.mins;
        for (const std::uint32_t index : drawn) {
            const std::array<float, 3>& p = mesh.vertices[index].position;
            for (std::size_t k = 0; k < 3; ++k) {
                run.mins[k] = std::min(run.mins[k], p[k]);
                run.maxs[k] = std::max(run.maxs[k], p[k]);
            }
        }
        run.front_plane = shared_front_plane(mesh.vertices, drawn);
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

// Only the vertices a surface's triangles use go into the mesh, in the
// surface's order, so unused ones never count against the map's budget.
constexpr std::uint32_t unused_vertex = ~std::uint32_t{0};

// Where each of the surface's vertices lands in the mesh, the first used one
// at `first`; unused_vertex for one no triangle names. Also how many land.
std::pair<std::vector<std::uint32_t>, std::uint32_t> vertex_places(const Surface& surface, std::uint32_t first) {
    std::vector<std::uint32_t> places(surface.vertices.size(), unused_vertex);
    for (const std::uint32_t index : surface.indexes) {
        if (index >= surface.vertices.size()) fatal("a surface index lies outside its vertices");
        places[index] = 0;
    }
    std::uint32_t used = 0;
    for (std::uint32_t& place : places) {
        if (place != unused_vertex) place = first + used++;
    }
    return {std::move(places), used};
}

WorldMesh surfaces_mesh(const World& world, const ShaderSides& shader_sides) {
    std::vector<SurfaceSides> sides;
    sides.reserve(world.surfaces.size());
    for (const Surface& surface : world.surfaces) sides.push_back(shader_sides.of(surface.shader));
    const std::vector<std::size_t> order = surface_order(world, sides);
    std::vector<LaidOutItem> items(order.size());
    LoadWorkers counters(world_mesh_vertex_bound(world) < vertices_worth_helpers ? 0 : helper_threads(7));
    counters.run(order.size(), [&](std::size_t item) {
        const Surface& surface = world.surfaces[order[item]];
        items[item] = {vertex_places(surface, 0).second, surface.indexes.size(), sides[order[item]], surface.clusters};
    });
    WorldMesh mesh = laid_out(items, [&](std::size_t item, const ItemOutput& out) {
        const Surface& surface = world.surfaces[order[item]];
        const bool lit = surface.has_lightmap && surface.lightmap < world.lightmaps.size();
        const float layer = lit ? static_cast<float>(surface.lightmap) : vertex_lit_layer;
        const std::vector<std::uint32_t> places = vertex_places(surface, out.first_vertex).first;
        for (std::size_t v = 0; v < places.size(); ++v) {
            if (places[v] == unused_vertex) continue;
            out.vertices[places[v] - out.first_vertex] = surface_vertex(surface.vertices[v], layer);
        }
        std::uint32_t* index_out = out.indexes;
        for (const std::uint32_t index : surface.indexes) *index_out++ = places[index];
    });
    mesh.layout.visibility = world.tree;
    return mesh;
}

// A brush's faces of three corners or more: each corner is a vertex of its
// face, and the face a fan of triangles from its first corner.
LaidOutItem fanned_faces(const std::vector<BrushFace>& faces) {
    LaidOutItem item;
    for (const BrushFace& face : faces) {
        if (face.points.size() < 3) continue;
        item.vertices += face.points.size();
        item.indexes += 3 * (face.points.size() - 2);
    }
    return item;
}

WorldMesh brush_faces_mesh(const World& world) {
    const std::size_t brushes = world.brushes.size();
    std::vector<LaidOutItem> items(brushes);
    // The faces first, each brush's once and in parallel (they are cached on
    // the brush), so that every range's size is known before any is filled.
    LoadWorkers workers(brushes * 36 < vertices_worth_helpers ? 0 : helper_threads(7));
    workers.run(brushes, [&](std::size_t i) { items[i] = fanned_faces(brush_faces(world.brushes[i])); });
    return laid_out(items, [&world](std::size_t i, const ItemOutput& out) {
        WorldMeshVertex* vertex = out.vertices;
        std::uint32_t* index = out.indexes;
        std::uint32_t first = out.first_vertex;
        for (const BrushFace& face : brush_faces(world.brushes[i])) {
            if (face.points.size() < 3) continue;
            for (const Vec3& point : face.points) {
                *vertex++ = {floats(point), floats(face.normal), {0, 0, grid_layer}, {1, 1, 1}};
            }
            for (std::uint32_t j = 1; j + 1 < face.points.size(); ++j) {
                for (const std::uint32_t corner : {0u, j, j + 1}) *index++ = first + corner;
            }
            first += static_cast<std::uint32_t>(face.points.size());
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

std::vector<WorldMeshVertex> triangle_list(const WorldMesh& mesh) {
    std::vector<WorldMeshVertex> triangles;
    triangles.reserve(mesh.indexes.size());
    for (const std::uint32_t index : mesh.indexes) triangles.push_back(mesh.vertices[index]);
    return triangles;
}

WorldMesh build_world_mesh(const World& world, const ShaderSides& sides) {
    return world.surfaces.empty() ? brush_faces_mesh(world) : surfaces_mesh(world, sides);
}

}  // namespace varlo
