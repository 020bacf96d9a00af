#pragma once

// Where a player looks, moves and hits: view directions from angles, the
// wish velocity of the air move and the strafe angles that follow from it,
// and rays against the upright cylinders that stand for players. Pure
// geometry shared by client and server.

#include <optional>

#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "world/vec.hpp"

namespace varlo {

// The unit view direction of a yaw and pitch in degrees:
// (cos yaw cos pitch, sin yaw cos pitch, -sin pitch).
Vec3 angle_vectors(float yaw, float pitch);

struct WishVelocity {
    Vec3 direction;  // horizontal unit vector
    float speed = 0;
};

// The direction and speed the classic air move would accelerate towards;
// none on the ground, in noclip, while locked or with no move key down.
std::optional<WishVelocity> wish_velocity(const MoveState& state, const UserCmd& cmd, const MoveParams& params);

struct RayHit {
    bool hit = false;
    float distance = 0;  // along the direction, in units of its length; 0 on a miss
};

// An upright cylinder around a vertical axis through (centre_x, centre_y).
struct UprightCylinder {
    float centre_x = 0;
    float centre_y = 0;
    float radius = 0;
    float low = 0;   // height of the bottom
    float high = 0;  // height of the top
};

// Where the ray start + t x direction, 0 <= t <= max_distance, first meets
// the cylinder. A start inside gives distance 0; when the far side of the
// horizontal part is not a number, max_distance stands in for it.
RayHit ray_hits_cylinder(const Vec3& start, const Vec3& direction, float max_distance,
                         const UprightCylinder& cylinder);

// The ray against the upright cylinder of a player (radius 15, from 24 below
// the origin to 16 above when crouched, 32 standing).
RayHit ray_hits_player(const Vec3& start, const Vec3& direction, float max_distance, const Vec3& player_origin,
                       bool crouched);

// Angles in degrees between the velocity and the wish direction.
struct StrafeAngles {
    float min_angle = 0;   // below this the wish adds no speed
    float best_angle = 0;  // the most speed one 4 ms step can gain
    float max_angle = 0;   // beyond this the step loses speed
};

// None when speed < 1 or wish_speed <= 0.
std::optional<StrafeAngles> strafe_angles(float speed, float wish_speed, float accel);

}  // namespace varlo
