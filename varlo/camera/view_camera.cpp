#include "varlo/camera/view_camera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/aim.hpp"
#include "game/eye.hpp"
#include "varlo/camera/beam_geometry.hpp"

namespace varlo {

Vec3 view_eye_point(const MoveState& view, float step_drop) {
    return view.origin + Vec3{0, 0, eye_height(view) - step_drop};
}

Vec3 third_person_camera(const World& world, Vec3 eye, float yaw, float pitch, bool third_person) {
    if (!third_person) return eye;
    const Vec3 pivot = eye + Vec3{0, 0, third_person_rise};
    const Vec3 end = pivot - angle_vectors(yaw, pitch) * third_person_distance;
    const Vec3 box{third_person_box, third_person_box, third_person_box};
    const TraceResult trace = world.trace(pivot, end, -box, box);
    if (trace.start_solid) return pivot;
    return pivot + (end - pivot) * trace.fraction;
}

float field_of_view(float fov) {
    // A NaN never reaches the clamp: it reads as the narrowest field.
    if (std::isnan(fov)) return min_field_of_view;
    return std::clamp(fov, min_field_of_view, max_field_of_view);
}

Matrix4 view_projection(Vec3 camera, float yaw, float pitch, float fov, float aspect) {
    constexpr float degrees = std::numbers::pi_v<float> / 180.0f;
    const float h = field_of_view(fov) * degrees;
    const float v = std::atan(std::tan(h / 2) / aspect);
    const float f = std::cos(v) / std::sin(v);
    constexpr float a = view_far_plane / (view_near_plane - view_far_plane);
    constexpr float b = view_near_plane * view_far_plane / (view_near_plane - view_far_plane);
    const ViewAxes axes = view_axes(yaw, pitch);
    // clip = (x, y, z, w) of q = p - camera: x = f/aspect right.q, y = f up.q,
    // z = -a d.q + b, w = d.q; the last row carries the -camera terms.
    const Vec3 x = axes.right * (f / aspect);
    const Vec3 y = axes.up * f;
    const Vec3 z = axes.forward * -a;
    const Vec3 w = axes.forward;
    return {x.x, y.x, z.x, w.x,
            x.y, y.y, z.y, w.y,
            x.z, y.z, z.z, w.z,
            -dot(x, camera), -dot(y, camera), -dot(z, camera) + b, -dot(w, camera)};
}

}  // namespace varlo
