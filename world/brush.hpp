#pragma once

// Convex brushes, the one shape collision knows: planes (as the map file
// stores them), Brush with its planes and bounds, its faces computed once on
// demand (brush_faces) and the polygon clipping they are cut with. Geometry
// only: no files, no globals.

#include <cstdint>
#include <limits>
#include <atomic>
#include <span>
#include <vector>

#include "world/vec.hpp"

namespace varlo {

// A point p lies behind or on the plane when dot(p, normal) - distance <= 0.
// Same 16 bytes as a map file's plane record.
struct Plane {
    Vec3 normal;
    float distance = 0;
};
static_assert(sizeof(Plane) == 16);

// One side of a brush: its plane's normal and its polygon, clockwise seen from
// the side the normal points to.
struct BrushFace {
    Vec3 normal;
    std::vector<Vec3> points;
};

inline constexpr float max_f32 = std::numeric_limits<float>::max();

// A convex volume: the points behind or on all of its planes.
class Brush {
public:
    std::vector<Plane> planes;
    // Surface flags per plane, by plane index; may be shorter than the planes
    // (a plane without an entry has flags 0).
    std::vector<std::uint32_t> side_flags;
    // Bounds; a brush whose planes enclose nothing has mins at +max f32 and
    // maxs at -max f32 and can never be hit.
    Vec3 mins{max_f32, max_f32, max_f32};
    Vec3 maxs{-max_f32, -max_f32, -max_f32};

    Brush();
    ~Brush();
    // A copy starts with its faces not yet computed; they come out the same.
    // A moved-from brush may only be assigned to or destroyed.
    Brush(const Brush& other);
    Brush& operator=(const Brush& other);
    Brush(Brush&& other) noexcept;
    Brush& operator=(Brush&& other) noexcept;

    // Six planes in the order +x, -x, +y, -y, +z, -z; faces left for later.
    static Brush from_box(const Vec3& mins, const Vec3& maxs);
    // The bounds are the smallest box around the faces; the faces themselves
    // are computed again, the same, on first request.
    static Brush from_planes(std::vector<Plane> planes);

    std::uint32_t side_flag(std::size_t plane_index) const {
        return plane_index < side_flags.size() ? side_flags[plane_index] : 0;
    }

private:
    struct FaceCache;
    // Made by the first request for the faces, so that the many brushes whose
    // faces nobody asks for cost no allocation; behind a pointer so that
    // brushes stay movable while the one-time guard itself never moves. The
    // pointer is atomic so that concurrent first callers settle on one cache.
    mutable std::atomic<FaceCache*> face_cache_{nullptr};

    friend const std::vector<BrushFace>& brush_faces(const Brush& brush);
};

// The brush's faces, computed by the first call and shared by all later ones;
// safe to call from several threads at once.
const std::vector<BrushFace>& brush_faces(const Brush& brush);

// The part of a convex polygon behind or on the plane. Points exactly on the
// plane are kept and never make a crossing point.
std::vector<Vec3> clip_polygon(std::span<const Vec3> points, const Plane& plane);
// The same into `out` (which must not hold `points`), its storage kept, for
// callers that clip many polygons a frame.
void clip_polygon(std::span<const Vec3> points, const Plane& plane, std::vector<Vec3>& out);

}  // namespace varlo
