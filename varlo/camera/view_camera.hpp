#pragma once

// Where the view is seen from and how it is projected: the eye above the
// viewed player's origin (lowered while a step up is smoothed), the camera
// pulled back behind a third-person pivot until it meets a wall, the field
// of view from cg_fov, and the row-vector view-projection the renderer
// takes (depth 0 at the near plane, 1 at the far one).
// Entry points: view_eye_point, third_person_camera, field_of_view,
// view_projection.

#include "game/move_records.hpp"
#include "render/shader_constants.hpp"
#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

inline constexpr float view_near_plane = 4;
inline constexpr float view_far_plane = 16384;
inline constexpr float third_person_rise = 28;      // the pivot above the eye
inline constexpr float third_person_distance = 100;  // how far behind the pivot the camera wants to be
inline constexpr float third_person_box = 4;         // half size of the camera's box
inline constexpr float min_field_of_view = 10;
inline constexpr float max_field_of_view = 170;

// origin + (0, 0, eye height - step drop): -16 locked, 12 crouched, else 26.
Vec3 view_eye_point(const MoveState& view, float step_drop);

// The eye itself when `third_person` is off. Otherwise the 8-unit box is
// swept from the pivot (28 above the eye) 100 units back along the view;
// the camera stops where it meets the world, or stays at the pivot when the
// pivot is inside a brush.
Vec3 third_person_camera(const World& world, Vec3 eye, float yaw, float pitch, bool third_person);

// cg_fov as a horizontal field of view in degrees, clamped to 10 .. 170.
float field_of_view(float fov);

// The projection of a camera at `camera` looking along yaw and pitch
// (degrees) with `fov` degrees across (clamped as field_of_view) at width /
// height `aspect`, right-handed, near 4 and far 16384. The 16 floats are
// four rows for clip = x row0 + y row1 + z row2 + row3, which is the same
// memory as the renderer's column-by-column matrix.
Matrix4 view_projection(Vec3 camera, float yaw, float pitch, float fov, float aspect);

}  // namespace varlo
