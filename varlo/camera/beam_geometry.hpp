#pragma once

// The lightning beam as the world pass draws it: a flat ribbon of two
// triangles turned towards the eye, wider the farther it lies from the
// eye, and the two points the own beam starts from (in front of the eye
// when no gun is drawn, at the drawn gun's muzzle otherwise).
// Entry points: view_axes, eye_offset_point, gun_muzzle_point,
// lightning_flash_offset, beam_ribbon.

#include <array>
#include <optional>

#include "model/player_model.hpp"
#include "render/world_mesh.hpp"
#include "world/vec.hpp"

namespace varlo {

// The view's axes from yaw and pitch in degrees (pitch positive looking
// down): forward, right = forward x z normalised (zero when forward is
// vertical), up = right x forward.
struct ViewAxes {
    Vec3 forward;
    Vec3 right;
    Vec3 up;
};
ViewAxes view_axes(float yaw, float pitch);

// eye + 24 forward + 5 right - 6 up.
Vec3 eye_offset_point(Vec3 eye, float yaw, float pitch);

// eye + (gun.x + flash.x) forward + (gun.y - flash.y) right
// + (gun.z + flash.z) up; gun is (cg_gunx, cg_guny, cg_gunz).
Vec3 gun_muzzle_point(Vec3 eye, float yaw, float pitch, Vec3 gun, Vec3 flash);

// The lightning gun model's flash tag offset, or (22.1, -0.3, 2.8) while no
// model is loaded.
Vec3 lightning_flash_offset(const std::optional<WeaponModel>& lightning_gun);

inline constexpr std::array<float, 3> beam_colour{0.25f, 0.45f, 1.0f};
inline constexpr float beam_max_half_width = 3;

// Six vertices (start - ws n, start + ws n, end + we n, start - ws n,
// end + we n, end - we n) with n across the beam in the plane of the eye and
// half widths of 0.01 of each end's distance from the eye, at most 3; none
// when start, end and eye lie on one line.
std::optional<std::array<WorldMeshVertex, 6>> beam_ribbon(Vec3 start, Vec3 end, Vec3 eye);

}  // namespace varlo
