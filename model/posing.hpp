#pragma once

// Model posing: each frame turns a player model (its lower, upper and head
// parts) and a held weapon into world-space triangles, one ModelBatch per
// texture, ready for the model pass. Entry points: pose_player and
// pose_weapon; weapon_orientation places the gun on the player's hand,
// model_height_range measures a model at rest, find_flash_tag gives the
// muzzle point. Below them: angles_to_axes, lerp_tag (a tag blended between
// two frames), compose_tag (a child on its parent's tag) and
// append_surface_vertices (one surface blended and placed).
//
// Angles are degrees except the barrel spin and the explicit radian
// arguments of angles_to_axes and compose_tag. Posing keeps no state and
// allocates only the output lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/animation.hpp"
#include "model/md3.hpp"
#include "model/player_model.hpp"
#include "model/player_part.hpp"

namespace varlo {

using Axes = std::array<std::array<float, 3>, 3>;

// 8 f32 in this order: texture coordinates, world position, unit normal.
struct ModelVertex {
    float u = 0.0f, v = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
};
static_assert(sizeof(ModelVertex) == 8 * sizeof(float));

struct ModelBatch {
    std::size_t texture = 0;  // index in the model's texture list
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle, into vertices
};

// What the caller knows of one player this frame.
struct PlayerPose {
    FrameLerp legs;
    FrameLerp torso;
    std::array<float, 3> origin{};
    float legs_yaw = 0.0f, torso_yaw = 0.0f, head_yaw = 0.0f;
    float head_pitch = 0.0f, torso_pitch = 0.0f;
    float legs_roll = 0.0f, legs_pitch = 0.0f;
};

struct PartOrientations {
    Orientation lower;
    Orientation upper;
    FrameLerp legs;
    FrameLerp torso;
    Orientation head;
};

Axes angles_to_axes(float yaw, float pitch, float roll);

// The identity when the name (ASCII case ignored) is missing; frames beyond
// the last use the last.
Orientation lerp_tag(const Md3Model& model, FrameLerp frames, std::string_view name);

// yaw and pitch in radians, turning the child in the tag's frame.
Orientation compose_tag(const Orientation& parent, const Orientation& tag, float yaw, float pitch);

// Nothing is appended when either frame is beyond the surface's frames.
void append_surface_vertices(ModelBatch& batch, const Md3Surface& surface, FrameLerp frames,
                             const Orientation& placement);

// Appends the part's textured surfaces to the batch of their texture,
// creating batches in order of first use.
void append_part_batches(std::vector<ModelBatch>& batches, const PlayerPart& part, FrameLerp frames,
                         const Orientation& placement);

PartOrientations player_part_orientations(const PlayerModel& model, const PlayerPose& pose);
std::vector<ModelBatch> pose_player(const PlayerModel& model, const PlayerPose& pose);
std::optional<Orientation> weapon_orientation(const PlayerModel& model, const PlayerPose& pose);
std::vector<ModelBatch> pose_weapon(const WeaponModel& weapon, const Orientation& placement, float spin,
                                    bool flashing);

// (lowest z, highest z - lowest z) of the model at rest.
std::pair<float, float> model_height_range(const PlayerModel& model);

std::array<float, 3> find_flash_tag(const WeaponModel& weapon);

}  // namespace varlo
