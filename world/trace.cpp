#include "world/trace.hpp"

#include <algorithm>
#include <cmath>

#include "world/world.hpp"

namespace varlo {

BrushTrace trace_brush(const Brush& brush, const Vec3& start, const Vec3& end, const Vec3& mins, const Vec3& maxs) {
    float enter = -1;
    float leave = 1;
    bool started_outside = false;
    Vec3 hit_normal;
    std::uint32_t hit_flags = 0;

    for (std::size_t i = 0; i < brush.planes.size(); ++i) {
        const Plane& plane = brush.planes[i];
        const Vec3& n = plane.normal;
        // The box corner that reaches furthest behind the plane.
        const Vec3 corner{n.x < 0 ? maxs.x : mins.x, n.y < 0 ? maxs.y : mins.y, n.z < 0 ? maxs.z : mins.z};
        const float shifted = plane.distance - dot(n, corner);
        const float d1 = dot(start, n) - shifted;
        const float d2 = dot(end, n) - shifted;

        if (d1 > 0 && d2 >= d1) return {};  // in front and not coming closer
        if (d1 > 0) started_outside = true;
        if (d1 <= 0 && d2 <= 0) continue;
        if (d1 > d2) {
            float f = (d1 - clip_epsilon) / (d1 - d2);
            if (f < 0) f = 0;
            if (f > enter) {
                enter = f;
                hit_normal = n;
                hit_flags = brush.side_flag(i);
            }
        } else {
            const float f = (d1 + clip_epsilon) / (d1 - d2);
            if (!std::isnan(f) && f < leave) leave = f;
        }
    }

    if (!started_outside) return {.kind = BrushTrace::Kind::StartSolid, .fraction = 0, .normal = {}, .surface_flags = 0};
    if (enter < leave && enter > -1) {
        return {.kind = BrushTrace::Kind::Hit,
                .fraction = enter < 0 ? 0.0f : enter,
                .normal = hit_normal,
                .surface_flags = hit_flags};
    }
    return {};
}

TraceResult World::trace(const Vec3& start, const Vec3& end, const Vec3& mins, const Vec3& maxs) const {
    const Vec3 lower{std::min(start.x, end.x) + mins.x - 1, std::min(start.y, end.y) + mins.y - 1,
                     std::min(start.z, end.z) + mins.z - 1};
    const Vec3 upper{std::max(start.x, end.x) + maxs.x + 1, std::max(start.y, end.y) + maxs.y + 1,
                     std::max(start.z, end.z) + maxs.z + 1};

    float best_fraction = 1;
    Vec3 best_normal;
    std::uint32_t best_flags = 0;
    bool start_solid = false;

    visit_grid_brushes(grid, {lower.x, lower.y}, {upper.x, upper.y}, [&](std::uint32_t b) {
        const Brush& brush = brushes[b];
        if (lower.x > brush.maxs.x || lower.y > brush.maxs.y || lower.z > brush.maxs.z || upper.x < brush.mins.x ||
            upper.y < brush.mins.y || upper.z < brush.mins.z) {
            return true;
        }
        const BrushTrace hit = trace_brush(brush, start, end, mins, maxs);
        if (hit.kind == BrushTrace::Kind::StartSolid) {
            start_solid = true;
            return false;
        }
        // An equal fraction keeps the brush met first in grid order.
        if (hit.kind == BrushTrace::Kind::Hit && hit.fraction < best_fraction) {
            best_fraction = hit.fraction;
            best_normal = hit.normal;
            best_flags = hit.surface_flags;
        }
        return true;
    });

    if (start_solid) return {.fraction = 0, .end = start, .normal = {}, .surface_flags = 0, .start_solid = true};
    // With nothing hit the box reaches the requested end exactly; the formula
    // could round it away from there.
    if (best_fraction == 1) return {.fraction = 1, .end = end, .normal = {}, .surface_flags = 0, .start_solid = false};
    const Vec3 reached = start + best_fraction * (end - start);
    return {.fraction = best_fraction, .end = reached, .normal = best_normal, .surface_flags = best_flags,
            .start_solid = false};
}

}  // namespace varlo
