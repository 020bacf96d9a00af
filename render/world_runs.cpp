#include "render/world_runs.hpp"

#include <cmath>
#include <span>

#include "world/pvs.hpp"

namespace varlo {

namespace {

// A plane a x + b y + c z + d >= 0 of the view, for points inside it.
using ViewPlane = std::array<float, 4>;

// The clip volume of Direct3D's conventions (depth 0 to w) read back as
// planes of world space from the view-projection matrix, column by column:
// -w <= x <= w, -w <= y <= w, 0 <= z <= w.
std::array<ViewPlane, 6> view_planes(const Matrix4& m) {
    const auto row = [&](std::size_t r) { return ViewPlane{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
    const ViewPlane x = row(0);
    const ViewPlane y = row(1);
    const ViewPlane z = row(2);
    const ViewPlane w = row(3);
    const auto plus = [](const ViewPlane& a, const ViewPlane& b, float sign) {
        return ViewPlane{a[0] + sign * b[0], a[1] + sign * b[1], a[2] + sign * b[2], a[3] + sign * b[3]};
    };
    return {plus(w, x, 1), plus(w, x, -1), plus(w, y, 1), plus(w, y, -1), z, plus(w, z, -1)};
}

constexpr float bounds_margin = 1.0f;  // world units

// A planar run that shows one side is left out when the eye stands more
// than this beyond its plane on the other side: the GPU would cull each of
// its triangles. Closer, rounding may tip a triangle either way.
constexpr float plane_margin = 1.0f;  // world units

bool faces_away(const WorldMeshRun& run, const Vec3& eye) {
    if (!run.front_plane || run.sides == SurfaceSides::both) return false;
    const std::array<float, 4>& p = *run.front_plane;
    const float side = p[0] * eye.x + p[1] * eye.y + p[2] * eye.z + p[3];
    return run.sides == SurfaceSides::front ? side < -plane_margin : side > plane_margin;
}

bool outside_view(const std::array<ViewPlane, 6>& planes, const WorldMeshRun& run) {
    for (const ViewPlane& p : planes) {
        // The corner of the widened box furthest along the plane's normal.
        float reach = p[3];
        for (std::size_t k = 0; k < 3; ++k) {
            reach += p[k] * (p[k] >= 0 ? run.maxs[k] + bounds_margin : run.mins[k] - bounds_margin);
        }
        if (reach < 0) return true;
    }
    return false;
}

}  // namespace

void IndexStretches::add(std::uint32_t first, std::uint32_t count) {
    if (count == 0) return;
    if (!firsts.empty() && static_cast<std::uint32_t>(firsts.back()) + static_cast<std::uint32_t>(counts.back()) == first) {
        counts.back() += static_cast<std::int32_t>(count);
        return;
    }
    firsts.push_back(static_cast<std::int32_t>(first));
    counts.push_back(static_cast<std::int32_t>(count));
}

void select_world_runs(const WorldMeshLayout& layout, const Matrix4& view_proj, const WorldRunChoice& choice,
                       WorldStretches& out) {
    for (IndexStretches& stretches : out) stretches.clear();
    const auto sides_index = [&](SurfaceSides sides) {
        return static_cast<std::size_t>(choice.cull_faces ? sides : SurfaceSides::both);
    };
    if (!choice.visible_only) {
        for (const WorldMeshRun& run : layout.runs) out[sides_index(run.sides)].add(run.first, run.count);
        return;
    }
    PvsViewer viewer;
    if (choice.eye && layout.visibility) viewer = pvs_viewer(*layout.visibility, *choice.eye);
    const std::array<ViewPlane, 6> planes = view_planes(view_proj);
    const std::span<const std::int32_t> clusters(layout.clusters);
    for (const WorldMeshRun& run : layout.runs) {
        if (!viewer.sees_all && run.cluster_count != 0) {
            bool seen = false;
            for (const std::int32_t cluster : clusters.subspan(run.first_cluster, run.cluster_count)) {
                if (pvs_cluster_visible(*layout.visibility, viewer, cluster)) {
                    seen = true;
                    break;
                }
            }
            if (!seen) continue;
        }
        if (outside_view(planes, run)) continue;
        if (choice.cull_faces && choice.eye && faces_away(run, *choice.eye)) continue;
        out[sides_index(run.sides)].add(run.first, run.count);
    }
}

}  // namespace varlo
