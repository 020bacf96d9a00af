#include "world/brush.hpp"

#include <cmath>
#include <mutex>
#include <utility>

namespace varlo {

struct Brush::FaceCache {
    std::once_flag once;
    std::vector<BrushFace> faces;
};

Brush::Brush() : face_cache_(std::make_unique<FaceCache>()) {}

Brush::~Brush() = default;

Brush::Brush(const Brush& other)
    : planes(other.planes),
      side_flags(other.side_flags),
      mins(other.mins),
      maxs(other.maxs),
      face_cache_(std::make_unique<FaceCache>()) {}

Brush& Brush::operator=(const Brush& other) {
    if (this != &other) *this = Brush(other);
    return *this;
}

Brush::Brush(Brush&& other) noexcept = default;
Brush& Brush::operator=(Brush&& other) noexcept = default;

Brush Brush::from_box(const Vec3& mins, const Vec3& maxs) {
    Brush brush;
    brush.planes = {
        {{1, 0, 0}, maxs.x}, {{-1, 0, 0}, -mins.x}, {{0, 1, 0}, maxs.y},
        {{0, -1, 0}, -mins.y}, {{0, 0, 1}, maxs.z}, {{0, 0, -1}, -mins.z},
    };
    brush.mins = mins;
    brush.maxs = maxs;
    return brush;
}

Brush Brush::from_planes(std::vector<Plane> planes) {
    Brush brush;
    brush.planes = std::move(planes);
    for (const BrushFace& face : brush_faces(brush)) {
        for (const Vec3& p : face.points) {
            brush.mins = {std::fmin(brush.mins.x, p.x), std::fmin(brush.mins.y, p.y), std::fmin(brush.mins.z, p.z)};
            brush.maxs = {std::fmax(brush.maxs.x, p.x), std::fmax(brush.maxs.y, p.y), std::fmax(brush.maxs.z, p.z)};
        }
    }
    return brush;
}

std::vector<Vec3> clip_polygon(std::span<const Vec3> points, const Plane& plane) {
    std::vector<Vec3> out;
    const std::size_t n = points.size();
    out.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& p = points[i];
        const Vec3& q = points[(i + 1) % n];
        const float a = dot(p, plane.normal) - plane.distance;
        const float b = dot(q, plane.normal) - plane.distance;
        if (a <= 0) out.push_back(p);
        if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
            const float t = a / (a - b);
            out.push_back(p + t * (q - p));
        }
    }
    return out;
}

namespace {

// Half the side of the square each face starts from: far larger than any map.
constexpr float face_extent = 65536;

std::vector<BrushFace> compute_faces(const std::vector<Plane>& planes) {
    std::vector<BrushFace> faces;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const Plane& plane = planes[i];
        const Vec3 up = std::fabs(plane.normal.z) > 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
        const Vec3 u = normalize(cross(up, plane.normal)) * face_extent;
        const Vec3 v = normalize(cross(plane.normal, u)) * face_extent;
        const Vec3 o = plane.normal * plane.distance;
        std::vector<Vec3> polygon{o - u + v, o + u + v, o + u - v, o - u - v};
        for (std::size_t j = 0; j < planes.size() && !polygon.empty(); ++j) {
            if (j != i) polygon = clip_polygon(polygon, planes[j]);
        }
        if (polygon.size() > 2) faces.push_back({plane.normal, std::move(polygon)});
    }
    return faces;
}

}  // namespace

const std::vector<BrushFace>& brush_faces(const Brush& brush) {
    Brush::FaceCache& cache = *brush.face_cache_;
    std::call_once(cache.once, [&] { cache.faces = compute_faces(brush.planes); });
    return cache.faces;
}

}  // namespace varlo
