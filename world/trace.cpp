#include "world/trace.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "world/near_items.hpp"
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

namespace {

struct QueryBox {
    Vec3 lower;
    Vec3 upper;
};

// The sweep's box grown by one unit: a brush is tested only when its bounds
// reach into it (touching counts).
[[gnu::always_inline]] inline QueryBox query_box(const Vec3& start, const Vec3& end, const Vec3& mins, const Vec3& maxs) {
    return {{std::min(start.x, end.x) + mins.x - 1, std::min(start.y, end.y) + mins.y - 1,
             std::min(start.z, end.z) + mins.z - 1},
            {std::max(start.x, end.x) + maxs.x + 1, std::max(start.y, end.y) + maxs.y + 1,
             std::max(start.z, end.z) + maxs.z + 1}};
}

[[gnu::always_inline]] inline bool bounds_miss(const Brush& brush, const QueryBox& q) {
    return q.lower.x > brush.maxs.x || q.lower.y > brush.maxs.y || q.lower.z > brush.maxs.z ||
           q.upper.x < brush.mins.x || q.upper.y < brush.mins.y || q.upper.z < brush.mins.z;
}

// Where a brush stands in the grid walk's order for one sweep: the walk meets
// it in the first cell where its filed range and the sweep's meet, rows before
// columns before indexes.
struct GridPlace {
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::uint32_t brush = 0;

    friend auto operator<=>(const GridPlace&, const GridPlace&) = default;
};

// What the grid walk does with one brush of a sweep: skips it (not filed
// where the sweep goes, or bounds missing the sweep's box), or traces it; and
// where it stands in the walk's order, for equal fractions.
//
// Where the brush's bounds and the sweep's box are ordered numbers in x and
// y (as nearly always), bounds reaching into the box put the brush in a cell
// the walk visits: the cell of a coordinate grows with it, so the brush's
// filed range and the box's meet. The cells are then found only when two
// hits tie, and otherwise at the first brush that needs them.
class GridCandidates {
public:
    GridCandidates(const World& world, const QueryBox& q)
        : world_(world), q_(q), ordered_(q.lower.x <= q.upper.x && q.lower.y <= q.upper.y) {}

    // Whether the walk traces the brush.
    bool traced(std::uint32_t b) {
        const Brush& brush = world_.brushes[b];
        if (bounds_miss(brush, q_)) return false;
        if (ordered_ && brush.mins.x <= brush.maxs.x && brush.mins.y <= brush.maxs.y) return true;
        find_cells();
        const CellCoord first = world_.grid.first_cell[b];
        const CellCoord last = world_.grid.last_cell[b];
        return std::max(low_.x, first.x) <= std::min(high_.x, last.x) &&
               std::max(low_.y, first.y) <= std::min(high_.y, last.y);
    }

    // The place of a brush the walk traces.
    GridPlace place(std::uint32_t b) {
        find_cells();
        const CellCoord first = world_.grid.first_cell[b];
        return GridPlace{std::max(low_.y, first.y), std::max(low_.x, first.x), b};
    }

private:
    void find_cells() {
        if (cells_found_) return;
        low_ = grid_cell(world_.grid, q_.lower.x, q_.lower.y);
        high_ = grid_cell(world_.grid, q_.upper.x, q_.upper.y);
        cells_found_ = true;
    }

    const World& world_;
    const QueryBox& q_;
    bool ordered_;
    bool cells_found_ = false;
    CellCoord low_;
    CellCoord high_;
};

TraceResult start_solid_result(const Vec3& start) {
    return {.fraction = 0, .end = start, .normal = {}, .surface_flags = 0, .start_solid = true};
}

TraceResult result_at(const Vec3& start, const Vec3& end, float fraction, const Vec3& normal, std::uint32_t flags) {
    // With nothing hit the box reaches the requested end exactly; the formula
    // could round it away from there.
    if (fraction == 1) return {.fraction = 1, .end = end, .normal = {}, .surface_flags = 0, .start_solid = false};
    return {.fraction = fraction, .end = start + fraction * (end - start), .normal = normal, .surface_flags = flags,
            .start_solid = false};
}

// The walk over the grid's cells itself, for sweeps the tree does not answer
// (coordinates that are not finite numbers).
TraceResult trace_by_grid(const World& world, const Vec3& start, const Vec3& end, const Vec3& mins,
                          const Vec3& maxs) {
    const QueryBox q = query_box(start, end, mins, maxs);
    float best_fraction = 1;
    Vec3 best_normal;
    std::uint32_t best_flags = 0;
    bool start_solid = false;
    visit_grid_brushes(world.grid, {q.lower.x, q.lower.y}, {q.upper.x, q.upper.y}, [&](std::uint32_t b) {
        const Brush& brush = world.brushes[b];
        if (bounds_miss(brush, q)) return true;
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
    if (start_solid) return start_solid_result(start);
    return result_at(start, end, best_fraction, best_normal, best_flags);
}

}  // namespace

TraceResult World::trace(const Vec3& start, const Vec3& end, const Vec3& mins, const Vec3& maxs) const {
    if (grid.cells.empty()) return result_at(start, end, 1, {}, 0);
    const SweepQuery sweep{start, end, mins, maxs};
    if (!sweep_is_finite(sweep)) return trace_by_grid(*this, start, end, mins, maxs);

    const QueryBox q = query_box(start, end, mins, maxs);
    GridCandidates candidates(*this, q);
    float best_fraction = 1;
    std::uint32_t best_brush = 0;
    Vec3 best_normal;
    std::uint32_t best_flags = 0;
    bool start_solid = false;
    const auto visit = [&](std::uint32_t b) {
        if (!candidates.traced(b)) return true;
        const BrushTrace hit = trace_brush(brushes[b], start, end, mins, maxs);
        if (hit.kind == BrushTrace::Kind::StartSolid) {
            start_solid = true;
            return false;
        }
        if (hit.kind != BrushTrace::Kind::Hit) return true;
        // Of equal fractions the brush the grid walk meets first wins. A hit
        // is always short of 1, so an equal one follows an earlier hit.
        if (hit.fraction < best_fraction ||
            (hit.fraction == best_fraction && candidates.place(b) < candidates.place(best_brush))) {
            best_fraction = hit.fraction;
            best_brush = b;
            best_normal = hit.normal;
            best_flags = hit.surface_flags;
        }
        return true;
    };
    const auto walk_tree = [&] { visit_sweep_brushes(box_tree, sweep, visit, [&] { return best_fraction; }); };
    if (build_number != 0) {
        visit_near_sweep_brushes(box_tree, build_number, sweep, visit, walk_tree);
    } else {
        walk_tree();
    }
    if (start_solid) return start_solid_result(start);
    return result_at(start, end, best_fraction, best_normal, best_flags);
}

bool World::blocked(const Vec3& start, const Vec3& end, const Vec3& mins, const Vec3& maxs) const {
    if (grid.cells.empty()) return false;
    const SweepQuery sweep{start, end, mins, maxs};
    if (!sweep_is_finite(sweep)) return trace_by_grid(*this, start, end, mins, maxs).fraction < 1;

    const QueryBox q = query_box(start, end, mins, maxs);
    GridCandidates candidates(*this, q);
    bool met = false;
    const auto visit = [&](std::uint32_t b) {
        if (!candidates.traced(b)) return true;
        // Any hit stops short of the end, as does starting inside.
        met = trace_brush(brushes[b], start, end, mins, maxs).kind != BrushTrace::Kind::Miss;
        return !met;
    };
    const auto walk_tree = [&] { visit_sweep_brushes(box_tree, sweep, visit); };
    if (build_number != 0) {
        visit_near_sweep_brushes(box_tree, build_number, sweep, visit, walk_tree);
    } else {
        walk_tree();
    }
    return met;
}

}  // namespace varlo
