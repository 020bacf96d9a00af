#include "world/brush.hpp"

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace varlo {

struct Brush::FaceCache {
    std::once_flag once;
    std::vector<BrushFace> faces;
};

Brush::Brush() = default;

Brush::~Brush() { delete face_cache_.load(std::memory_order_relaxed); }

Brush::Brush(const Brush& other)
    : planes(other.planes), side_flags(other.side_flags), mins(other.mins), maxs(other.maxs) {}

Brush& Brush::operator=(const Brush& other) {
    if (this != &other) *this = Brush(other);
    return *this;
}

// Moves happen while nobody else looks at either brush, so plain loads and
// stores do (an exchange would lock the bus on every move).
Brush::Brush(Brush&& other) noexcept
    : planes(std::move(other.planes)),
      side_flags(std::move(other.side_flags)),
      mins(other.mins),
      maxs(other.maxs),
      face_cache_(other.face_cache_.load(std::memory_order_relaxed)) {
    other.face_cache_.store(nullptr, std::memory_order_relaxed);
}

Brush& Brush::operator=(Brush&& other) noexcept {
    if (this != &other) {
        planes = std::move(other.planes);
        side_flags = std::move(other.side_flags);
        mins = other.mins;
        maxs = other.maxs;
        delete face_cache_.load(std::memory_order_relaxed);
        face_cache_.store(other.face_cache_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        other.face_cache_.store(nullptr, std::memory_order_relaxed);
    }
    return *this;
}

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

namespace {

// Half the side of the square each face starts from: far larger than any map.
constexpr float face_extent = 65536;

// clip_polygon into a buffer with room for 2 x points.size() points; returns
// the number of points written. The same arithmetic as clip_polygon, point
// for point.
std::size_t clip_polygon_into(std::span<const Vec3> points, const Plane& plane, Vec3* out) {
    const std::size_t n = points.size();
    if (n == 0) return 0;
    std::size_t count = 0;
    const float first = dot(points[0], plane.normal) - plane.distance;
    float a = first;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& p = points[i];
        const Vec3& q = points[i + 1 == n ? 0 : i + 1];
        const float b = i + 1 == n ? first : dot(q, plane.normal) - plane.distance;
        if (a <= 0) out[count++] = p;
        if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
            const float t = a / (a - b);
            out[count++] = p + t * (q - p);
        }
        a = b;
    }
    return count;
}

// Faces computed without a heap allocation per clip: two buffers per thread,
// grown only when a brush needs more room than any before it, serve every
// face of every brush. Calls face(plane index, points) for each face.
template <typename Face>
void for_each_face(std::span<const Plane> planes, Face&& face) {
    thread_local std::vector<Vec3> buffers[2];
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const Plane& plane = planes[i];
        const Vec3 up = std::fabs(plane.normal.z) > 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
        const Vec3 u = normalize(cross(up, plane.normal)) * face_extent;
        const Vec3 v = normalize(cross(plane.normal, u)) * face_extent;
        const Vec3 o = plane.normal * plane.distance;
        std::size_t current = 0;
        if (buffers[0].size() < 4) buffers[0].resize(4);
        buffers[0][0] = o - u + v;
        buffers[0][1] = o + u + v;
        buffers[0][2] = o + u - v;
        buffers[0][3] = o - u - v;
        std::size_t count = 4;
        for (std::size_t j = 0; j < planes.size() && count != 0; ++j) {
            if (j == i) continue;
            // A clip writes at most two points per input point (a polygon
            // that rounding has made slightly non-convex can cross often).
            std::vector<Vec3>& out = buffers[1 - current];
            if (out.size() < 2 * count) out.resize(2 * count);
            count = clip_polygon_into({buffers[current].data(), count}, planes[j], out.data());
            current = 1 - current;
        }
        if (count > 2) face(i, std::span<const Vec3>(buffers[current].data(), count));
    }
}

// fmin and fmax as the C library computes them for a running bound that is
// never NaN: a NaN point is ignored, and of two equal values (+0 and -0) the
// point's is taken. Inline, since the library call is most of their cost.
float lower_of(float bound, float value) { return std::isnan(value) || bound < value ? bound : value; }
float higher_of(float bound, float value) { return std::isnan(value) || bound > value ? bound : value; }

std::vector<BrushFace> compute_faces(const std::vector<Plane>& planes) {
    std::vector<BrushFace> faces;
    for_each_face(planes, [&](std::size_t i, std::span<const Vec3> points) {
        faces.push_back({planes[i].normal, std::vector<Vec3>(points.begin(), points.end())});
    });
    return faces;
}

}  // namespace

Brush Brush::from_planes(std::vector<Plane> planes) {
    Brush brush;
    brush.planes = std::move(planes);
    // The bounds come from the face points, face by face in plane order; the
    // faces themselves are kept for when someone asks for them.
    for_each_face(brush.planes, [&](std::size_t, std::span<const Vec3> points) {
        for (const Vec3& p : points) {
            brush.mins = {lower_of(brush.mins.x, p.x), lower_of(brush.mins.y, p.y), lower_of(brush.mins.z, p.z)};
            brush.maxs = {higher_of(brush.maxs.x, p.x), higher_of(brush.maxs.y, p.y), higher_of(brush.maxs.z, p.z)};
        }
    });
    return brush;
}

void clip_polygon(std::span<const Vec3> points, const Plane& plane, std::vector<Vec3>& out) {
    out.resize(2 * points.size());
    out.resize(clip_polygon_into(points, plane, out.data()));
}

std::vector<Vec3> clip_polygon(std::span<const Vec3> points, const Plane& plane) {
    std::vector<Vec3> out;
    clip_polygon(points, plane, out);
    return out;
}

const std::vector<BrushFace>& brush_faces(const Brush& brush) {
    Brush::FaceCache* shared = brush.face_cache_.load(std::memory_order_acquire);
    if (shared == nullptr) {
        // Of callers racing to make the cache, the first to put theirs in
        // place wins and the others use it.
        auto made = std::make_unique<Brush::FaceCache>();
        if (brush.face_cache_.compare_exchange_strong(shared, made.get(), std::memory_order_acq_rel,
                                                      std::memory_order_acquire)) {
            shared = made.release();
        }
    }
    Brush::FaceCache& cache = *shared;
    std::call_once(cache.once, [&] { cache.faces = compute_faces(brush.planes); });
    return cache.faces;
}

}  // namespace varlo
