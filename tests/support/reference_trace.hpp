#pragma once

// The plain sweep through a world, written out step by step as the collision
// rules define it: brushes filed into 128-unit cells by their bounds, every
// cell under the sweep's box walked rows then columns, each brush traced in
// the first cell where its filed range and the sweep's meet, the first hit of
// the lowest fraction kept. The game's fast trace must give exactly this; the
// equivalence tests and the loader tests compare against it. Slow on
// purpose: nothing here is shared with the world library but the one-brush
// sweep `trace_brush`.
//
// Entry points: ReferenceGrid (built once per world), reference_trace.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "world/trace.hpp"
#include "world/world.hpp"

namespace varlo::testing {

class ReferenceGrid {
public:
    explicit ReferenceGrid(std::span<const Brush> brushes) : brushes_(brushes) {
        bool any = false;
        float low_x = 0;
        float low_y = 0;
        float high_x = 0;
        float high_y = 0;
        for (const Brush& b : brushes) {
            if (!(b.mins.x <= b.maxs.x)) continue;
            low_x = any ? std::min(low_x, b.mins.x) : b.mins.x;
            low_y = any ? std::min(low_y, b.mins.y) : b.mins.y;
            high_x = any ? std::max(high_x, b.maxs.x) : b.maxs.x;
            high_y = any ? std::max(high_y, b.maxs.y) : b.maxs.y;
            any = true;
        }
        if (!any) return;
        origin_x_ = low_x;
        origin_y_ = low_y;
        cols_ = column(high_x, origin_x_) + 1;
        rows_ = column(high_y, origin_y_) + 1;
        cells_.resize(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
        for (std::size_t i = 0; i < brushes.size(); ++i) {
            const Brush& b = brushes[i];
            const std::int32_t x0 = clamp(column(b.mins.x, origin_x_), cols_);
            const std::int32_t y0 = clamp(column(b.mins.y, origin_y_), rows_);
            const std::int32_t x1 = clamp(column(b.maxs.x, origin_x_), cols_);
            const std::int32_t y1 = clamp(column(b.maxs.y, origin_y_), rows_);
            first_.push_back({x0, y0});
            if (!(b.mins.x <= b.maxs.x)) continue;
            for (std::int32_t y = y0; y <= y1; ++y) {
                for (std::int32_t x = x0; x <= x1; ++x) cells_[cell(x, y)].push_back(static_cast<std::uint32_t>(i));
            }
        }
    }

    TraceResult trace(const Vec3& start, const Vec3& end, const Vec3& mins, const Vec3& maxs) const {
        const Vec3 lower{std::min(start.x, end.x) + mins.x - 1, std::min(start.y, end.y) + mins.y - 1,
                         std::min(start.z, end.z) + mins.z - 1};
        const Vec3 upper{std::max(start.x, end.x) + maxs.x + 1, std::max(start.y, end.y) + maxs.y + 1,
                         std::max(start.z, end.z) + maxs.z + 1};
        float best = 1;
        Vec3 normal;
        std::uint32_t flags = 0;
        if (!cells_.empty()) {
            const std::int32_t qx0 = clamp(column(lower.x, origin_x_), cols_);
            const std::int32_t qy0 = clamp(column(lower.y, origin_y_), rows_);
            const std::int32_t qx1 = clamp(column(upper.x, origin_x_), cols_);
            const std::int32_t qy1 = clamp(column(upper.y, origin_y_), rows_);
            for (std::int32_t y = qy0; y <= qy1; ++y) {
                for (std::int32_t x = qx0; x <= qx1; ++x) {
                    for (const std::uint32_t i : cells_[cell(x, y)]) {
                        if (x != std::max(qx0, first_[i].x) || y != std::max(qy0, first_[i].y)) continue;
                        const Brush& b = brushes_[i];
                        if (lower.x > b.maxs.x || lower.y > b.maxs.y || lower.z > b.maxs.z || upper.x < b.mins.x ||
                            upper.y < b.mins.y || upper.z < b.mins.z) {
                            continue;
                        }
                        const BrushTrace t = trace_brush(b, start, end, mins, maxs);
                        if (t.kind == BrushTrace::Kind::StartSolid) {
                            return {.fraction = 0, .end = start, .normal = {}, .surface_flags = 0,
                                    .start_solid = true};
                        }
                        if (t.kind == BrushTrace::Kind::Hit && t.fraction < best) {
                            best = t.fraction;
                            normal = t.normal;
                            flags = t.surface_flags;
                        }
                    }
                }
            }
        }
        if (best == 1) return {.fraction = 1, .end = end, .normal = {}, .surface_flags = 0, .start_solid = false};
        return {.fraction = best, .end = start + best * (end - start), .normal = normal, .surface_flags = flags,
                .start_solid = false};
    }

private:
    struct Cell {
        std::int32_t x;
        std::int32_t y;
    };

    static std::int32_t column(float value, float origin) {
        const float c = std::floor((value - origin) / 128.0f);
        if (std::isnan(c)) return 0;
        if (c <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
        if (c >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(c);
    }
    static std::int32_t clamp(std::int32_t v, std::int32_t count) { return std::clamp(v, 0, count - 1); }
    std::size_t cell(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(x);
    }

    std::span<const Brush> brushes_;
    std::vector<std::vector<std::uint32_t>> cells_;
    std::vector<Cell> first_;
    float origin_x_ = 0;
    float origin_y_ = 0;
    std::int32_t cols_ = 0;
    std::int32_t rows_ = 0;
};

}  // namespace varlo::testing

namespace varlo::testing {

// A brush's faces as the rules build them: per plane a huge square on the
// plane, clipped by every other plane in turn, kept when more than two points
// remain.
inline std::vector<BrushFace> reference_faces(std::span<const Plane> planes) {
    const auto clip = [](const std::vector<Vec3>& points, const Plane& plane) {
        std::vector<Vec3> out;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vec3& p = points[i];
            const Vec3& q = points[(i + 1) % points.size()];
            const float a = dot(p, plane.normal) - plane.distance;
            const float b = dot(q, plane.normal) - plane.distance;
            if (a <= 0) out.push_back(p);
            if ((a < 0 && b > 0) || (a > 0 && b < 0)) out.push_back(p + (a / (a - b)) * (q - p));
        }
        return out;
    };
    std::vector<BrushFace> faces;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const Vec3& n = planes[i].normal;
        const Vec3 up = std::fabs(n.z) > 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
        const Vec3 u = normalize(cross(up, n)) * 65536.0f;
        const Vec3 v = normalize(cross(n, u)) * 65536.0f;
        const Vec3 o = n * planes[i].distance;
        std::vector<Vec3> polygon{o - u + v, o + u + v, o + u - v, o - u - v};
        for (std::size_t j = 0; j < planes.size() && !polygon.empty(); ++j) {
            if (j != i) polygon = clip(polygon, planes[j]);
        }
        if (polygon.size() > 2) faces.push_back({n, polygon});
    }
    return faces;
}

// The smallest box around the faces' points, as fmin and fmax fold them.
inline std::pair<Vec3, Vec3> reference_bounds(std::span<const Plane> planes) {
    Vec3 mins{max_f32, max_f32, max_f32};
    Vec3 maxs{-max_f32, -max_f32, -max_f32};
    for (const BrushFace& face : reference_faces(planes)) {
        for (const Vec3& p : face.points) {
            mins = {std::fmin(mins.x, p.x), std::fmin(mins.y, p.y), std::fmin(mins.z, p.z)};
            maxs = {std::fmax(maxs.x, p.x), std::fmax(maxs.y, p.y), std::fmax(maxs.z, p.z)};
        }
    }
    return {mins, maxs};
}

}  // namespace varlo::testing
