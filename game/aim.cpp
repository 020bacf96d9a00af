#include "game/aim.hpp"

#include <algorithm>
#include <cmath>

#include "game/move_rules.hpp"
#include "world/float_math.hpp"

namespace varlo {

namespace {

constexpr float player_radius = 15.0f;
constexpr float radians_to_degrees = 57.29578f;

}  // namespace

Vec3 angle_vectors(float yaw, float pitch) {
    const float y = yaw * degrees_to_radians;
    const float p = pitch * degrees_to_radians;
    const float cos_pitch = cos_f32(p);
    return {cos_f32(y) * cos_pitch, sin_f32(y) * cos_pitch, -sin_f32(p)};
}

std::optional<WishVelocity> wish_velocity(const MoveState& state, const UserCmd& cmd, const MoveParams& params) {
    if (state.on_ground || state.noclip || state.locked) return std::nullopt;
    const MoveKeys keys = move_keys(cmd, false);
    const float scale = cmd_scale(keys.forward, keys.side, keys.up_scale, speed_parameter(state, params));
    const Vec3 wish = air_wish(keys);
    const Vec3 direction = normalize(wish);
    if (direction.x == 0 && direction.y == 0) return std::nullopt;
    return WishVelocity{{direction.x, direction.y, 0}, length(wish) * scale};
}

RayHit ray_hits_cylinder(const Vec3& start, const Vec3& direction, float max_distance,
                         const UprightCylinder& cylinder) {
    const float dx = start.x - cylinder.centre_x;
    const float dy = start.y - cylinder.centre_y;
    const float a = direction.x * direction.x + direction.y * direction.y;
    const float c = dx * dx + dy * dy - cylinder.radius * cylinder.radius;
    float t_enter = 0;
    float t_exit = max_distance;
    if (a < 1e-12f) {
        if (c > 0) return {};
    } else {
        const float b = dx * direction.x + dy * direction.y;
        const float disc = b * b - c * a;
        if (disc < 0) return {};
        const float root = sqrt_f32(disc);
        const float t0 = (-b - root) / a;
        const float t1 = (root - b) / a;
        t_enter = t0 > 0 ? t0 : 0;
        if (!std::isnan(t1)) t_exit = std::min(t1, max_distance);
    }

    if (std::fabs(direction.z) < 1e-9f) {
        if (start.z < cylinder.low || start.z > cylinder.high) return {};
    } else {
        const float tz0 = (cylinder.low - start.z) / direction.z;
        const float tz1 = (cylinder.high - start.z) / direction.z;
        t_enter = std::max(t_enter, std::min(tz0, tz1));
        t_exit = std::min(t_exit, std::max(tz0, tz1));
    }
    if (!(t_enter <= t_exit)) return {};
    return {true, t_enter};
}

RayHit ray_hits_player(const Vec3& start, const Vec3& direction, float max_distance, const Vec3& player_origin,
                       bool crouched) {
    return ray_hits_cylinder(start, direction, max_distance,
                             {.centre_x = player_origin.x,
                              .centre_y = player_origin.y,
                              .radius = player_radius,
                              .low = player_origin.z + player_mins.z,
                              .high = player_origin.z + player_maxs(crouched).z});
}

std::optional<StrafeAngles> strafe_angles(float speed, float wish_speed, float accel) {
    if (speed < 1 || wish_speed <= 0) return std::nullopt;
    const float k = accel * move_dt * wish_speed;
    const float min_angle = std::acos(std::min(wish_speed / speed, 1.0f));
    const float best_angle = std::acos(std::clamp((wish_speed - k) / speed, -1.0f, 1.0f));
    const float max_angle = std::acos(std::clamp(-k / (2.0f * speed), -1.0f, 1.0f));
    return StrafeAngles{min_angle * radians_to_degrees, best_angle * radians_to_degrees,
                        max_angle * radians_to_degrees};
}

}  // namespace varlo
