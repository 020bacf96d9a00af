/*
 * Blends stored animation frames and places the results in the world as batches of triangles, one
 * batch per texture. For a player, the lower part is placed from the pose, the upper hangs on a
 * tag of the lower and the head on a tag of the upper; each textured surface is then blended,
 * transformed and appended to its batch. A weapon follows the same path from a placement that the
 * caller passes in, normally the one computed from the player's hand tag. Model scale comes last,
 * about a pivot at foot level, and must be applied alike to player and weapon or the gun leaves
 * the hand.
 */
#include "model/posing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace varlo {
namespace {

using Vec3 = std::array<float, 3>;

// Factor from degrees to radians: 90 * degrees is about 1.571.
constexpr float degrees = std::numbers::pi_v<float> / 180.0f;
constexpr Axes identity_axes{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};

// The sizes are compared first, because std::equal reads as many characters of b as a has.
bool ascii_equal(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// When a name occurs twice, the first tag wins.
std::optional<std::size_t> find_tag(const Md3Model& model, std::string_view name) {
    for (std::size_t i = 0; i < model.tag_names.size(); ++i) {
        if (ascii_equal(model.tag_names[i], name)) return i;
    }
    return std::nullopt;
}

// The tag at `index` in frame 0, when the model stores one there.
std::optional<Orientation> frame0_tag(const Md3Model& model, std::string_view name) {
    // Tags are stored frame after frame, so an index into tag_names is also the place of that tag
    // in frame 0. Unlike lerp_tag, a missing tag gives none here, which lets callers leave out
    // what would hang on it.
    const std::optional<std::size_t> index = find_tag(model, name);
    if (!index || *index >= model.tags.size()) return std::nullopt;
    return model.tags[*index];
}

// A zero or degenerate length gives the zero vector rather than infinities.
inline Vec3 normalised(const Vec3& v) {
    // A zero vector gives an infinite reciprocal, and a length that overflows gives 0; the range
    // test below rejects both.
    const float inverse = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A normal positive reciprocal; NaN fails both comparisons. Chosen per
    // component rather than by an early return, so the vertex loop stays
    // free of branches.
    const bool usable = inverse >= std::numeric_limits<float>::min() && inverse <= std::numeric_limits<float>::max();
    return {usable ? v[0] * inverse : 0.0f, usable ? v[1] * inverse : 0.0f, usable ? v[2] * inverse : 0.0f};
}

// A t of 0 gives a and a t of 1 gives b. Directions come out shortened and have to be normalised
// by the caller.
Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    const float s = 1.0f - t;
    return {a[0] * s + b[0] * t, a[1] * s + b[1] * t, a[2] * s + b[2] * t};
}

// Rows are axes: (a * b)[k] = sum over m of a[k][m] * b[m].
Axes multiply(const Axes& a, const Axes& b) {
    Axes out{};
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t j = 0; j < 3; ++j) {
            out[k][j] = a[k][0] * b[0][j] + a[k][1] * b[1][j] + a[k][2] * b[2][j];
        }
    }
    return out;
}

// With origin (10, 0, 0) and axes[0] = (0, 1, 0), the point (2, 0, 0) lands at (10, 2, 0).
Vec3 place(const Orientation& o, const Vec3& p) {
    Vec3 out = o.origin;
    for (std::size_t j = 0; j < 3; ++j) {
        for (std::size_t i = 0; i < 3; ++i) out[i] += p[j] * o.axes[j][i];
    }
    return out;
}

// Derived from the stored vertices, so a frame below this count can be read whole. A surface
// without vertices counts as having no frames, which also avoids dividing by zero.
std::uint32_t surface_frame_count(const Md3Surface& surface) {
    if (surface.vertex_count == 0) return 0;
    return static_cast<std::uint32_t>(surface.vertices.size() / surface.vertex_count);
}

// Room for `more` elements, grown at least twofold so that the surfaces of
// one batch do not copy it once each.
template <typename T>
void grow_for(std::vector<T>& list, std::size_t more) {
    // With 90 elements, a capacity of 100 and 20 more to come, 110 are needed and 200 are
    // reserved.
    const std::size_t needed = list.size() + more;
    if (needed > list.capacity()) list.reserve(std::max(needed, list.capacity() * 2));
}

// pivot_height is relative to the model's origin, so the pivot moves with the player.
Vec3 pivot_of(const PlayerModel& model, const PlayerPose& pose) {
    return {pose.origin[0], pose.origin[1], pose.origin[2] + model.pivot_height};
}

}  // namespace

// The rows are the turned x, y and z axes. A yaw of 90 degrees alone gives a first row of (0, 1,
// 0); a positive pitch tips that row towards negative z.
Axes angles_to_axes(float yaw, float pitch, float roll) {
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sr = std::sin(roll), cr = std::cos(roll);
    return Axes{{{cp * cy, cp * sy, -sp},
                 {sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp},
                 {cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp}}};
}

Orientation lerp_tag(const Md3Model& model, FrameLerp frames, std::string_view name) {
    const Orientation identity{{0.0f, 0.0f, 0.0f}, identity_axes};
    const std::optional<std::size_t> index = find_tag(model, name);
    if (!index || model.frame_count == 0) return identity;
    // The zero check above keeps this subtraction from wrapping round.
    const std::uint64_t last = model.frame_count - 1;
    const std::size_t count = model.tag_names.size();
    // In a model with 3 tags, tag 1 of frame 2 lies at 2 * 3 + 1 = 7. Clamping the frame first
    // keeps the product within the stored tags for any requested frame.
    const std::size_t old_at = static_cast<std::size_t>(std::min(frames.old_frame, last)) * count + *index;
    const std::size_t new_at = static_cast<std::size_t>(std::min(frames.new_frame, last)) * count + *index;
    if (old_at >= model.tags.size() || new_at >= model.tags.size()) return identity;
    const Orientation& a = model.tags[old_at];
    const Orientation& b = model.tags[new_at];
    Orientation out;
    out.origin = lerp(a.origin, b.origin, frames.fraction);
    // Blending shortens axes: halfway between (1, 0, 0) and (0, 1, 0) is (0.5, 0.5, 0), about
    // 0.707 long. Each axis is normalised by itself; the three are not made perpendicular again.
    for (std::size_t k = 0; k < 3; ++k) out.axes[k] = normalised(lerp(a.axes[k], b.axes[k], frames.fraction));
    return out;
}

// With axes as rows, the leftmost factor acts on a local point first: the child turns by yaw and
// pitch, then by the tag, then by the parent. The turn leaves the origin alone, so the child
// pivots on its tag.
Orientation compose_tag(const Orientation& parent, const Orientation& tag, float yaw, float pitch) {
    Orientation out;
    out.origin = place(parent, tag.origin);
    out.axes = multiply(multiply(angles_to_axes(yaw, pitch, 0.0f), tag.axes), parent.axes);
    return out;
}

void append_surface_vertices(ModelBatch& batch, const Md3Surface& surface, FrameLerp frames,
                             const Orientation& placement) {
    const std::uint32_t frame_count = surface_frame_count(surface);
    // Both frames are checked here, which makes the narrowing casts and the frame() calls below
    // valid. Unlike lerp_tag, a frame past the end is not clamped: the surface is left out.
    if (frames.old_frame >= frame_count || frames.new_frame >= frame_count) return;
    const std::span<const Md3Vertex> old_vertices = surface.frame(static_cast<std::uint32_t>(frames.old_frame));
    const std::span<const Md3Vertex> new_vertices = surface.frame(static_cast<std::uint32_t>(frames.new_frame));
    // Vertices without texture coordinates are not emitted, so the smallest of the three lengths
    // bounds the loop.
    const std::size_t n = std::min({old_vertices.size(), new_vertices.size(), surface.tex_coords.size()});
    // Where this surface's vertices begin in the batch. Its triangles count from 0, so with 40
    // vertices already present the triangle {0, 1, 2} becomes {40, 41, 42}.
    const std::size_t base = batch.vertices.size();
    const float t = frames.fraction;

    grow_for(batch.vertices, n);
    batch.vertices.resize(base + n);
    // Locals keep the compiler from reloading them after every store into
    // the batch, which it could not otherwise prove apart.
    const Orientation o = placement;
    const Md3Vertex* from_old = old_vertices.data();
    const Md3Vertex* from_new = new_vertices.data();
    const std::array<float, 2>* uv = surface.tex_coords.data();
    // Taken after the resize, which may move the batch's storage.
    ModelVertex* out = batch.vertices.data() + base;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p = lerp(from_old[i].position, from_new[i].position, t);
        const Vec3 q = lerp(from_old[i].normal, from_new[i].normal, t);
        ModelVertex& v = out[i];
        v.u = uv[i][0];
        v.v = uv[i][1];
        v.x = o.origin[0] + p[0] * o.axes[0][0] + p[1] * o.axes[1][0] + p[2] * o.axes[2][0];
        v.y = o.origin[1] + p[0] * o.axes[0][1] + p[1] * o.axes[1][1] + p[2] * o.axes[2][1];
        v.z = o.origin[2] + p[0] * o.axes[0][2] + p[1] * o.axes[1][2] + p[2] * o.axes[2][2];
        // Normals are turned without the origin. Normalising after the transform undoes both the
        // shortening by the blend and any scale carried in the placement's axes.
        const Vec3 normal = normalised({q[0] * o.axes[0][0] + q[1] * o.axes[1][0] + q[2] * o.axes[2][0],
                                        q[0] * o.axes[0][1] + q[1] * o.axes[1][1] + q[2] * o.axes[2][1],
                                        q[0] * o.axes[0][2] + q[1] * o.axes[1][2] + q[2] * o.axes[2][2]});
        v.nx = normal[0];
        v.ny = normal[1];
        v.nz = normal[2];
    }

    // A triangle reaching past the vertices that have texture coordinates
    // would index another surface's vertices: it is left out.
    grow_for(batch.indices, surface.triangles.size() * 3);
    const std::size_t first = batch.indices.size();
    // Sized for all triangles so the loop can write through a plain pointer; the last resize cuts
    // off the room of those left out.
    batch.indices.resize(first + surface.triangles.size() * 3);
    std::uint32_t* to = batch.indices.data() + first;
    const auto offset = static_cast<std::uint32_t>(base);
    for (const std::array<std::uint32_t, 3>& triangle : surface.triangles) {
        if (triangle[0] >= n || triangle[1] >= n || triangle[2] >= n) continue;
        *to++ = offset + triangle[0];
        *to++ = offset + triangle[1];
        *to++ = offset + triangle[2];
    }
    batch.indices.resize(static_cast<std::size_t>(to - batch.indices.data()));
}

void append_part_batches(std::vector<ModelBatch>& batches, const PlayerPart& part, FrameLerp frames,
                         const Orientation& placement) {
    // A surface without an entry in surface_textures is not drawn.
    const std::size_t count = std::min(part.model.surfaces.size(), part.surface_textures.size());
    for (std::size_t s = 0; s < count; ++s) {
        const std::optional<std::size_t> texture = part.surface_textures[s];
        if (!texture) continue;
        auto batch = std::find_if(batches.begin(), batches.end(),
                                  [&](const ModelBatch& b) { return b.texture == *texture; });
        if (batch == batches.end()) {
            batches.push_back(ModelBatch{*texture, {}, {}});
            // push_back may have moved the batches, so the iterator is taken anew.
            batch = batches.end() - 1;
        }
        // This may append nothing, for instance for a frame out of range, so a returned batch can
        // be empty.
        append_surface_vertices(*batch, part.model.surfaces[s], frames, placement);
    }
}

// Works from the legs up, because each part needs its parent's finished orientation. Pose angles
// are absolute, so each child gets the difference from its parent's angle.
PartOrientations player_part_orientations(const PlayerModel& model, const PlayerPose& pose) {
    // Stopping short of 90 degrees keeps torso and head from pitching to straight up or down.
    const float torso_pitch = std::clamp(pose.torso_pitch, -89.0f, 89.0f);
    const float head_pitch = std::clamp(pose.head_pitch, -89.0f, 89.0f);

    PartOrientations out;
    out.legs = pose.legs;
    out.torso = pose.torso;
    out.lower = {pose.origin,
                 angles_to_axes(pose.legs_yaw * degrees, pose.legs_pitch * degrees, pose.legs_roll * degrees)};

    const Orientation torso_tag = lerp_tag(model.lower.model, pose.legs, "tag_torso");
    const Orientation legs_yaw_only{{0.0f, 0.0f, 0.0f}, angles_to_axes(pose.legs_yaw * degrees, 0.0f, 0.0f)};
    // The torso's position and its axes come from different parents. The position follows the legs
    // with their pitch and roll, so the torso stays attached when they lean; the axes follow the
    // legs' yaw alone, so it does not lean with them. With legs at yaw 30, torso at 50 and an
    // unturned tag, the turn is 20 and the legs add 30, giving 50.
    out.upper.origin = compose_tag(out.lower, torso_tag, 0.0f, 0.0f).origin;
    out.upper.axes = compose_tag(legs_yaw_only, torso_tag, (pose.torso_yaw - pose.legs_yaw) * degrees,
                                 torso_pitch * degrees)
                         .axes;

    const Orientation head_tag = lerp_tag(model.upper.model, pose.torso, "tag_head");
    // The torso's pitch is already in out.upper, so it is subtracted here: with equal yaws,
    // unturned tags, torso pitch 20 and head pitch 30, the head turns by 10 and ends at 30.
    out.head = compose_tag(out.upper, head_tag, (pose.head_yaw - pose.torso_yaw) * degrees,
                           (head_pitch - torso_pitch) * degrees);
    return out;
}

std::vector<ModelBatch> pose_player(const PlayerModel& model, const PlayerPose& pose) {
    const PartOrientations o = player_part_orientations(model, pose);
    std::vector<ModelBatch> batches;
    append_part_batches(batches, model.lower, pose.legs, o.lower);
    append_part_batches(batches, model.upper, pose.torso, o.upper);
    // The head has no animation of its own in the pose: it is drawn with a default FrameLerp and
    // moves through its tag.
    append_part_batches(batches, model.head, FrameLerp{}, o.head);

    if (!(model.scale == 1.0f)) {
        // With origin z 100 and pivot height -24 the pivot is at 76: at scale 1.5 a vertex at z
        // 100 rises to 112, while one at 76 stays. Normals need no change, since a uniform scale
        // does not turn them.
        const Vec3 pivot = pivot_of(model, pose);
        for (ModelBatch& batch : batches) {
            for (ModelVertex& v : batch.vertices) {
                v.x = (v.x - pivot[0]) * model.scale + pivot[0];
                v.y = (v.y - pivot[1]) * model.scale + pivot[1];
                v.z = (v.z - pivot[2]) * model.scale + pivot[2];
            }
        }
    }
    return batches;
}

std::optional<Orientation> weapon_orientation(const PlayerModel& model, const PlayerPose& pose) {
    const PartOrientations o = player_part_orientations(model, pose);
    // lerp_tag would answer a missing tag with the identity and put the gun at the torso's origin,
    // so the tag's presence is tested first.
    if (!frame0_tag(model.upper.model, "tag_weapon")) return std::nullopt;
    Orientation w = compose_tag(o.upper, lerp_tag(model.upper.model, pose.torso, "tag_weapon"), 0.0f, 0.0f);
    if (model.scale == 1.0f) return w;
    const Vec3 pivot = pivot_of(model, pose);
    // The hand moves by the same scaling about the same pivot as the vertices in pose_player.
    // Scaling the axes as well makes a gun placed with this result grow in proportion.
    for (std::size_t i = 0; i < 3; ++i) w.origin[i] = (w.origin[i] - pivot[i]) * model.scale + pivot[i];
    for (Vec3& axis : w.axes) {
        for (float& c : axis) c *= model.scale;
    }
    return w;
}

std::vector<ModelBatch> pose_weapon(const WeaponModel& weapon, const Orientation& placement, float spin,
                                    bool flashing) {
    std::vector<ModelBatch> batches;
    if (weapon.parts.empty()) return batches;
    const Md3Model& gun = weapon.parts[0].model;
    append_part_batches(batches, weapon.parts[0], FrameLerp{}, placement);

    // Barrel and flash hang on tags of the gun, so each needs both its tag and a valid part index;
    // otherwise it is left out and the rest is still drawn.
    const std::optional<Orientation> barrel_tag = frame0_tag(gun, "tag_barrel");
    if (barrel_tag && weapon.barrel && *weapon.barrel < weapon.parts.size()) {
        Orientation b = compose_tag(placement, *barrel_tag, 0.0f, 0.0f);
        const float c = std::cos(spin), s = std::sin(spin);
        // Copies, because the loop overwrites both axes while still needing their old values. The
        // barrel turns about its axis 0: at a spin of a quarter turn, axis 1 becomes the old axis
        // 2 and axis 2 the old axis 1 negated.
        const Vec3 axis1 = b.axes[1], axis2 = b.axes[2];
        for (std::size_t i = 0; i < 3; ++i) {
            b.axes[1][i] = c * axis1[i] + s * axis2[i];
            b.axes[2][i] = c * axis2[i] - s * axis1[i];
        }
        append_part_batches(batches, weapon.parts[*weapon.barrel], FrameLerp{}, b);
    }

    const std::optional<Orientation> flash_tag = frame0_tag(gun, "tag_flash");
    if (flash_tag && flashing && weapon.flash && *weapon.flash < weapon.parts.size()) {
        append_part_batches(batches, weapon.parts[*weapon.flash], FrameLerp{},
                            compose_tag(placement, *flash_tag, 0.0f, 0.0f));
    }
    return batches;
}

// The pose keeps its zero origin and angles, so heights are relative to the model's own origin.
// pose_player applies model.scale, so the scale must still be 1 for an unscaled measure. Vertices
// from z -24 to 32 give (-24, 56).
std::pair<float, float> model_height_range(const PlayerModel& model) {
    PlayerPose pose;
    // Old and new frame are the same, so nothing is blended.
    pose.legs = {model.animations[22].first_frame, model.animations[22].first_frame, 0.0f};
    pose.torso = {model.animations[11].first_frame, model.animations[11].first_frame, 0.0f};
    float lowest = std::numeric_limits<float>::max();
    float highest = -std::numeric_limits<float>::infinity();
    for (const ModelBatch& batch : pose_player(model, pose)) {
        for (const ModelVertex& v : batch.vertices) {
            if (std::isnan(v.z)) continue;
            lowest = std::min(lowest, v.z);
            highest = std::max(highest, v.z);
        }
    }
    return {lowest, highest - lowest};
}

// The point is in the gun's own space, before any placement. A weapon without parts or without the
// tag gives the gun's origin, which a caller cannot tell from a tag stored there.
std::array<float, 3> find_flash_tag(const WeaponModel& weapon) {
    if (weapon.parts.empty()) return {0.0f, 0.0f, 0.0f};
    const std::optional<Orientation> tag = frame0_tag(weapon.parts[0].model, "tag_flash");
    return tag ? tag->origin : std::array<float, 3>{0.0f, 0.0f, 0.0f};
}

}  // namespace varlo
