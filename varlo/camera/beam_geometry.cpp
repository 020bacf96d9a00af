/*
 * Works out where the beam leaves the player and the ribbon that shows it. Both start points build
 * on view_axes, so yaw and pitch mean the same in each. The ribbon needs just its two ends and the
 * eye, and is built afresh on each call.
 */
#include "varlo/camera/beam_geometry.hpp"

#include <algorithm>

#include "game/aim.hpp"
#include "model/posing.hpp"

namespace varlo {

namespace {

std::array<float, 3> floats(const Vec3& v) { return {v.x, v.y, v.z}; }

constexpr Vec3 default_flash_offset{22.1f, -0.3f, 2.8f};

}  // namespace

ViewAxes view_axes(float yaw, float pitch) {
    const Vec3 forward = angle_vectors(yaw, pitch);
    const Vec3 right = normalize(cross(forward, Vec3{0, 0, 1}));
    return {forward, right, cross(right, forward)};
}

Vec3 eye_offset_point(Vec3 eye, float yaw, float pitch) {
    const ViewAxes axes = view_axes(yaw, pitch);
    return eye + axes.forward * 24 + axes.right * 5 - axes.up * 6;
}

Vec3 gun_muzzle_point(Vec3 eye, float yaw, float pitch, Vec3 gun, Vec3 flash) {
    const ViewAxes axes = view_axes(yaw, pitch);
    // The flash's y is subtracted while the gun's is added: the default flash y of -0.3 moves the
    // muzzle 0.3 to the right.
    return eye + axes.forward * (gun.x + flash.x) + axes.right * (gun.y - flash.y) + axes.up * (gun.z + flash.z);
}

Vec3 lightning_flash_offset(const std::optional<WeaponModel>& lightning_gun) {
    if (!lightning_gun) return default_flash_offset;
    const std::array<float, 3> tag = find_flash_tag(*lightning_gun);
    return {tag[0], tag[1], tag[2]};
}

std::optional<std::array<WorldMeshVertex, 6>> beam_ribbon(Vec3 start, Vec3 end, Vec3 eye) {
    // The cross product is perpendicular to both the beam and the line to the eye, and comes out
    // zero when they are parallel, leaving no direction to widen in.
    const Vec3 n = normalize(cross(end - start, eye - start));
    if (n == Vec3{}) return std::nullopt;
    const Vec3 d = normalize(eye - start);
    // An end 100 units away gets a half width of 1; from 300 units on it stays at 3.
    const float ws = std::min(0.01f * length(start - eye), beam_max_half_width);
    const float we = std::min(0.01f * length(end - eye), beam_max_half_width);
    // Two triangles share the diagonal from start - n * ws to end + n * we, so those two corners
    // appear twice.
    const std::array<Vec3, 6> corners{start - n * ws, start + n * ws, end + n * we,
                                      start - n * ws, end + n * we,   end - n * we};
    std::array<WorldMeshVertex, 6> ribbon;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        ribbon[i] = WorldMeshVertex{floats(corners[i]), floats(d), {0, 0, vertex_lit_layer}, beam_colour};
    }
    return ribbon;
}

}  // namespace varlo
