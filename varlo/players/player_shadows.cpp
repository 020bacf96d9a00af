/*
 * Lays flat shadow images on the floor beneath each caster. shadow_frame traces down and works out
 * a box aligned to the floor, or nothing when no shadow falls. append_player_shadows then hands
 * the brushes near that box to cut_brush, which clips their floor-like faces to it and appends
 * triangles to the caller's list. A caster without a shadow is skipped and the others go on.
 */
#include "varlo/players/player_shadows.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "world/brush.hpp"
#include "world/grid.hpp"

namespace varlo {

namespace {

constexpr Vec3 sweep_mins{-15, -15, 0};
constexpr Vec3 sweep_maxs{15, 15, 2};
constexpr float keep_above = 32;  // of the floor plane, along its normal
constexpr float keep_below = 20;

// One caster's shadow: forward, side and normal are the axes of the box round centre. The six
// planes do the exact cutting, while low and high only serve to pick and reject brushes cheaply.
struct ShadowFrame {
    Vec3 centre;
    Vec3 normal;
    Vec3 forward;
    Vec3 side;
    float size = 0;
    float alpha = 0;
    std::array<Plane, 6> planes;
    Vec3 low;
    Vec3 high;
};

// The plane lies `reach` beyond the centre along `direction`, so a pair with opposite directions
// bounds a slab; three such pairs make the box.
Plane keep_within(const Vec3& direction, const Vec3& centre, float reach) {
    return {direction, reach + dot(direction, centre)};
}

bool overlaps(const Brush& brush, const Vec3& low, const Vec3& high) {
    return brush.mins.x <= high.x && brush.maxs.x >= low.x && brush.mins.y <= high.y && brush.maxs.y >= low.y &&
           brush.mins.z <= high.z && brush.maxs.z >= low.z;
}

// Two polygons' room, kept from brush to brush and frame to frame: a clip
// writes one from the other.
struct ClipBuffers {
    std::vector<Vec3> polygon;
    std::vector<Vec3> clipped;
};

void cut_brush(const Brush& brush, const ShadowFrame& frame, ClipBuffers& buffers, std::vector<DecalVertex>& out) {
    if (!overlaps(brush, frame.low, frame.high)) return;
    std::vector<Vec3>& polygon = buffers.polygon;
    for (const BrushFace& face : brush_faces(brush)) {
        // Against a flat floor a wall scores 0 and an underside is negative, so neither takes the
        // shadow.
        if (dot(face.normal, frame.normal) < shadow_min_facing) continue;
        polygon.assign(face.points.begin(), face.points.end());
        for (const Plane& plane : frame.planes) {
            // Fewer than three points means the face lies outside the box; the check after the
            // loop then drops it.
            if (polygon.size() < 3) break;
            clip_polygon(polygon, plane, buffers.clipped);
            polygon.swap(buffers.clipped);
        }
        if (polygon.size() < 3) continue;
        const auto vertex = [&](const Vec3& point) {
            const Vec3 lifted = point + face.normal * shadow_lift;
            // Measured from the point before the lift, so lifting doesn't shift the image. With
            // size 24, a point 12 units forward of the centre gets 0.5 + 12 / 48 = 0.75.
            const Vec3 offset = point - frame.centre;
            return DecalVertex{{lifted.x, lifted.y, lifted.z},
                               {0.5f + dot(frame.forward, offset) / (2 * frame.size),
                                0.5f - dot(frame.side, offset) / (2 * frame.size)},
                               frame.alpha};
        };
        // A fan from the first point, which works because clipping a convex face by planes leaves
        // it convex: five points give three triangles.
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
            out.push_back(vertex(polygon[0]));
            out.push_back(vertex(polygon[i]));
            out.push_back(vertex(polygon[i + 1]));
        }
    }
}

std::optional<ShadowFrame> shadow_frame(const World& world, const ShadowCaster& caster, const ShadowLook& look) {
    const Vec3 below = caster.position - Vec3{0, 0, shadow_reach};
    const TraceResult trace = world.trace(caster.position, below, sweep_mins, sweep_maxs);
    if (trace.start_solid || trace.fraction >= 1) return std::nullopt;
    ShadowFrame frame;
    const float strength = std::isnan(look.alpha) ? 0.0f : std::clamp(look.alpha, 0.0f, 1.0f);
    // A floor 32 units down gives fraction 0.25, hence alpha 0.75 at full strength.
    frame.alpha = (1 - trace.fraction) * strength;
    if (!(frame.alpha > 0)) return std::nullopt;
    frame.size = std::max(look.scale * shadow_half_size, 0.0f);
    // Written as a negation so that a NaN scale, which passes through std::max, ends here too.
    if (!(frame.size > 0)) return std::nullopt;
    frame.centre = trace.end;
    frame.normal = trace.normal;
    constexpr float degrees = 3.14159265358979f / 180.0f;
    const Vec3 facing{std::cos(caster.yaw * degrees), std::sin(caster.yaw * degrees), 0};
    // The yaw direction is flattened onto the floor so that the square tilts with a slope. Only a
    // surface facing straight along the yaw leaves nothing to normalize, hence the fallback.
    const Vec3 along = facing - frame.normal * dot(frame.normal, facing);
    frame.forward = length(along) > 1e-6f ? normalize(along) : Vec3{1, 0, 0};
    frame.side = cross(frame.normal, frame.forward);
    const Vec3& c = frame.centre;
    frame.planes = {keep_within(frame.forward, c, frame.size), keep_within(-frame.forward, c, frame.size),
                    keep_within(frame.side, c, frame.size),    keep_within(-frame.side, c, frame.size),
                    keep_within(frame.normal, c, keep_above),  keep_within(-frame.normal, c, keep_below)};
    // Half the square's diagonal plus one unit, enough for any yaw: 24 gives about 34.9. The k
    // below adds height for the slope and is 0 on level floor.
    const float r = frame.size * std::sqrt(2.0f) + 1;
    const float k = std::sqrt(std::max(1 - frame.normal.z * frame.normal.z, 0.0f)) * r;
    frame.low = {c.x - r, c.y - r, c.z - (k + keep_below + 1)};
    frame.high = {c.x + r, c.y + r, c.z + (k + keep_above + 1)};
    return frame;
}

}  // namespace

void append_player_shadows(const World& world, std::span<const ShadowCaster> casters, const ShadowLook& look,
                           std::vector<DecalVertex>& out) {
    // Keeps its capacity between calls, and each thread has its own, so calls on different threads
    // don't share the scratch polygons.
    thread_local ClipBuffers buffers;
    for (const ShadowCaster& caster : casters) {
        const std::optional<ShadowFrame> frame = shadow_frame(world, caster, look);
        if (!frame) continue;
        visit_grid_brushes(world.grid, {frame->low.x, frame->low.y}, {frame->high.x, frame->high.y},
                           [&](std::uint32_t b) {
                               cut_brush(world.brushes[b], *frame, buffers, out);
                               return true;
                           });
        // Brushes the grid does not file are cut as well.
        for (std::size_t b = world.grid.first_cell.size(); b < world.brushes.size(); ++b) {
            cut_brush(world.brushes[b], *frame, buffers, out);
        }
    }
}

}  // namespace varlo
