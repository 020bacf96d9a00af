#include "world/patch.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace varlo {

namespace {

constexpr int block_side = patch_steps + 1;
// Below this cross-product length a triangle is treated as having no area.
constexpr float degenerate_area = 0.01f;
constexpr float patch_thickness = 4;

// The three quadratic Bernstein weights at u.
std::array<float, 3> bernstein(float u) { return {(1 - u) * (1 - u), 2 * u * (1 - u), u * u}; }

std::uint8_t colour_channel(float sum) { return static_cast<std::uint8_t>(std::clamp(std::round(sum), 0.0f, 255.0f)); }

// The surface point at (s, t) of the block whose top-left control point is
// (column, row).
WorldVertex block_point(std::span<const WorldVertex> points, std::size_t width, std::size_t column, std::size_t row,
                        float s, float t) {
    const std::array<float, 3> bs = bernstein(s);
    const std::array<float, 3> bt = bernstein(t);
    float u = 0;
    float v = 0;
    Vec3 position;
    Vec3 normal;
    std::array<float, 4> colour{};
    for (std::size_t j = 0; j < 3; ++j) {
        for (std::size_t c = 0; c < 3; ++c) {
            const WorldVertex& p = points[(row + j) * width + column + c];
            const float weight = bs[j] * bt[c];
            u = u + weight * p.lightmap_u;
            v = v + weight * p.lightmap_v;
            position = position + weight * p.position;
            normal = normal + weight * p.normal;
            for (std::size_t k = 0; k < 4; ++k) colour[k] = colour[k] + weight * static_cast<float>(p.colour[k]);
        }
    }
    WorldVertex out;
    out.lightmap_u = u;
    out.lightmap_v = v;
    out.position = position;
    out.normal = normalize(normal);
    for (std::size_t k = 0; k < 4; ++k) out.colour[k] = colour_channel(colour[k]);
    return out;
}

// The plane through an edge, facing away from the triangle's third corner.
Plane edge_plane(const Vec3& start, const Vec3& end, const Vec3& other, const Vec3& normal) {
    Vec3 m = normalize(cross(end - start, normal));
    if (dot(other - start, m) > 0) m = -m;
    return {m, dot(start, m)};
}

Brush triangle_brush(const Vec3& p0, const Vec3& p1, const Vec3& p2, Vec3 n) {
    const float d = dot(n, p0);
    std::vector<Plane> planes;
    planes.reserve(11);
    planes.push_back({n, d});
    planes.push_back({-n, patch_thickness - d});
    planes.push_back(edge_plane(p0, p1, p2, n));
    planes.push_back(edge_plane(p1, p2, p0, n));
    planes.push_back(edge_plane(p2, p0, p1, n));
    const Vec3 back = n * patch_thickness;
    const std::array<Vec3, 6> corners{p0, p1, p2, p0 - back, p1 - back, p2 - back};
    Vec3 low = corners[0];
    Vec3 high = corners[0];
    for (const Vec3& p : corners) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    planes.push_back({{1, 0, 0}, high.x});
    planes.push_back({{-1, 0, 0}, -low.x});
    planes.push_back({{0, 1, 0}, high.y});
    planes.push_back({{0, -1, 0}, -low.y});
    planes.push_back({{0, 0, 1}, high.z});
    planes.push_back({{0, 0, -1}, -low.z});
    return Brush::from_planes(std::move(planes));
}

}  // namespace

bool is_patch_size(std::int64_t width, std::int64_t height) {
    return width >= 3 && height >= 3 && width % 2 == 1 && height % 2 == 1;
}

Surface tessellate_patch(std::span<const WorldVertex> control_points, std::int32_t width, std::int32_t height,
                         bool has_lightmap, std::uint32_t lightmap) {
    Surface surface;
    surface.has_lightmap = has_lightmap;
    surface.lightmap = lightmap;
    if (!is_patch_size(width, height)) return surface;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (control_points.size() / w < h) return surface;

    const std::size_t blocks = ((w - 1) / 2) * ((h - 1) / 2);
    surface.vertices.reserve(blocks * block_side * block_side);
    surface.indexes.reserve(blocks * patch_steps * patch_steps * 6);
    for (std::size_t by = 0; by < (h - 1) / 2; ++by) {
        for (std::size_t bx = 0; bx < (w - 1) / 2; ++bx) {
            const auto base = static_cast<std::uint32_t>(surface.vertices.size());
            for (int i = 0; i < block_side; ++i) {
                const float s = static_cast<float>(i) / patch_steps;
                for (int k = 0; k < block_side; ++k) {
                    const float t = static_cast<float>(k) / patch_steps;
                    surface.vertices.push_back(block_point(control_points, w, 2 * bx, 2 * by, s, t));
                }
            }
            for (std::uint32_t q = 0; q < patch_steps; ++q) {
                for (std::uint32_t p = 0; p < patch_steps; ++p) {
                    const std::uint32_t a = base + block_side * q + p;
                    surface.indexes.insert(surface.indexes.end(),
                                           {a, a + block_side, a + 1, a + 1, a + block_side, a + block_side + 1});
                }
            }
        }
    }
    return surface;
}

std::vector<Brush> patch_brushes(const Surface& patch) { return patch_brushes(patch, 0, patch_triangles(patch)); }

std::vector<Brush> patch_brushes(const Surface& patch, std::size_t first, std::size_t end) {
    std::vector<Brush> brushes;
    const std::vector<WorldVertex>& v = patch.vertices;
    end = std::min(end, patch_triangles(patch));
    brushes.reserve(end > first ? end - first : 0);
    for (std::size_t i = 3 * first; i < 3 * end; i += 3) {
        const std::uint32_t a = patch.indexes[i];
        const std::uint32_t b = patch.indexes[i + 1];
        const std::uint32_t c = patch.indexes[i + 2];
        if (a >= v.size() || b >= v.size() || c >= v.size()) continue;
        const Vec3& p0 = v[a].position;
        const Vec3& p1 = v[b].position;
        const Vec3& p2 = v[c].position;
        Vec3 n = cross(p1 - p0, p2 - p0);
        const float len = length(n);
        if (len < degenerate_area) continue;
        n = {n.x / len, n.y / len, n.z / len};
        if (dot(n, v[a].normal + v[b].normal + v[c].normal) < 0) n = -n;
        brushes.push_back(triangle_brush(p0, p1, p2, n));
    }
    return brushes;
}

}  // namespace varlo
