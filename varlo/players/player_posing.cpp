/*
 * Turns pose requests into the frame's list of model draws. pose_requests poses a player model
 * and, for the living, a weapon into scratch batches, which merge_model_batches folds into the
 * list; the first-person gun comes out as separate batches for the caller. Vertices are moved
 * along until the merge, which copies them into the renderer's layout. frame_model_draws comes
 * last, since it empties the list it converts.
 */
#include "varlo/players/player_posing.hpp"

#include <algorithm>
#include <utility>

#include "model/player_part.hpp"
#include "varlo/camera/beam_geometry.hpp"

namespace varlo {

namespace {

constexpr std::array<float, 3> white{1, 1, 1};

PlayerPose player_pose(const PoseRequest& request) {
    PlayerPose pose;
    pose.legs = request.legs;
    pose.torso = request.torso;
    pose.origin = {request.position.x, request.position.y, request.position.z};
    pose.legs_yaw = request.legs_yaw;
    pose.torso_yaw = request.torso_yaw;
    pose.torso_pitch = request.torso_pitch;
    pose.head_yaw = request.head_yaw;
    pose.head_pitch = request.head_pitch;
    pose.legs_roll = request.side_lean;
    pose.legs_pitch = request.forward_lean;
    return pose;
}

// Swaps the model's own texture numbers for renderer ids and drops batches whose number has no id.
// The batches are taken by value so that their vertices can be moved out.
void append_player_batches(std::vector<PosedBatch>& out, const PlayerModel& model, bool bright,
                           const FrameModelValues& values, std::vector<ModelBatch> batches) {
    for (ModelBatch& batch : batches) {
        if (batch.texture >= model.texture_ids.size()) continue;
        PosedBatch posed{model.texture_ids[batch.texture], std::move(batch.vertices), std::move(batch.indices),
                         bright, white, false};
        // Part numbers 0, 1 and 2 pick the lower, upper and head colours. An image with no part
        // number, or a higher one, stays white.
        if (bright && batch.texture < model.image_parts.size() && model.image_parts[batch.texture] < 3) {
            posed.bright_colour = values.part_colours[model.image_parts[batch.texture]];
        }
        out.push_back(std::move(posed));
    }
}

// Reserving the exact need at each merge could reallocate and copy the whole list every time. With
// 90 of 100 places used and 20 more to come, this reserves 200, not 110.
template <typename T>
void grow_by(std::vector<T>& list, std::size_t more) {
    const std::size_t need = list.size() + more;
    if (need > list.capacity()) list.reserve(std::max(need, list.capacity() * 2));
}

const WeaponModel* held_weapon(const WeaponModels& weapons, std::uint8_t weapon) {
    const std::optional<WeaponModel>& model = weapon == weapon_knife ? weapons.knife : weapons.lightning_gun;
    return model ? &*model : nullptr;
}

}  // namespace

// The look is not part of the match: a batch that joins an existing entry is drawn with the
// bright, colour and additive values of the batch that opened it.
void merge_model_batches(std::vector<ModelDrawItem>& draws, std::span<PosedBatch> batches, bool dead) {
    for (PosedBatch& batch : batches) {
        auto entry = std::ranges::find_if(
            draws, [&](const ModelDrawItem& item) { return item.texture == batch.texture && item.dead == dead; });
        if (entry == draws.end()) {
            draws.push_back(ModelDrawItem{batch.texture, {}, {}, batch.bright, batch.bright_colour, batch.additive, dead});
            entry = draws.end() - 1;
        }
        // Written once each: growing by hand keeps the doubling without
        // the zero fill of a resize.
        const auto base = static_cast<std::uint32_t>(entry->vertices.size());
        // The base has to be taken before this point, while the entry still holds only earlier
        // vertices. If it held 4, the batch's indices 0, 1, 2 become 4, 5, 6.
        grow_by(entry->vertices, batch.vertices.size());
        for (const ModelVertex& v : batch.vertices) {
            entry->vertices.push_back(ModelDrawVertex{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v});
        }
        grow_by(entry->indices, batch.indices.size());
        for (const std::uint32_t index : batch.indices) entry->indices.push_back(index + base);
    }
}

void append_weapon_batches(std::vector<PosedBatch>& out, const WeaponModel& weapon,
                           std::vector<ModelBatch> batches) {
    for (ModelBatch& batch : batches) {
        if (batch.texture >= weapon.texture_ids.size()) continue;
        // Asked with the weapon's own texture number, not the renderer id.
        const bool flash = is_flash_texture(weapon.parts, weapon.flash, batch.texture);
        out.push_back(PosedBatch{weapon.texture_ids[batch.texture], std::move(batch.vertices),
                                 std::move(batch.indices), flash, white, flash});
    }
}

void pose_requests(std::span<const PoseRequest> requests, const PlayerModelList& models, const ModelSlots& slots,
                   std::uint8_t own_client, const WeaponModels& weapons, const FrameModelValues& values,
                   std::vector<ModelDrawItem>& draws) {
    std::vector<PosedBatch> batches;
    for (const PoseRequest& request : requests) {
        const std::optional<std::size_t> index = model_for_player(slots, models.size(), request.client, own_client);
        if (!index) continue;
        // A model without a bright variant falls back to its normal one, which is then drawn with
        // normal lighting too.
        const bool bright = values.enemy_bright && models[*index].bright;
        const PlayerModel& model = bright ? *models[*index].bright : models[*index];
        const PlayerPose pose = player_pose(request);
        // Emptied for each request, or the previous player's batches would be merged again,
        // perhaps under the wrong dead mark.
        batches.clear();
        append_player_batches(batches, model, bright, values, pose_player(model, pose));
        const bool body = request.kind == PoseKind::body;
        if (!body) {
            const WeaponModel* weapon = held_weapon(weapons, request.weapon);
            // The hand comes from the same model and pose as the body, so the weapon follows the
            // torso's swing and lean. Without a weapon model the tag is not looked up.
            const std::optional<Orientation> hand = weapon ? weapon_orientation(model, pose) : std::nullopt;
            if (hand) {
                // The swing phase turns the knife alone; the gun is posed with a spin of 0.
                const float spin = request.weapon == weapon_knife ? request.swing_phase : 0.0f;
                append_weapon_batches(batches, *weapon, pose_weapon(*weapon, *hand, spin, request.muzzle_flash));
            }
        }
        merge_model_batches(draws, batches, body);
    }
}

std::vector<PosedBatch> first_person_gun_batches(const FirstPersonGun& gun, const WeaponModels& weapons) {
    std::vector<PosedBatch> batches;
    // These checks also guard the dereference of the lightning gun's model below.
    if (!gun.draw_gun || !gun.owner_present || gun.owner_weapon == weapon_knife || !weapons.lightning_gun) {
        return batches;
    }
    const ViewAxes axes = view_axes(gun.yaw, gun.pitch);
    // The offset is measured along the view: the default (24, 12, -9) puts the gun 24 forward, 12
    // to the right and 9 below the eye.
    const Vec3 at = gun.eye + gun.offset.x * axes.forward + gun.offset.y * axes.right + gun.offset.z * axes.up;
    // The second axis of a model points left, so the right axis is negated; using it as it is
    // would mirror the gun.
    const Vec3 left = -axes.right;
    const Orientation placement{{at.x, at.y, at.z},
                                {{{axes.forward.x, axes.forward.y, axes.forward.z},
                                  {left.x, left.y, left.z},
                                  {axes.up.x, axes.up.y, axes.up.z}}}};
    const bool flashing = gun.muzzle_flash && gun.owner_firing;
    append_weapon_batches(batches, *weapons.lightning_gun, pose_weapon(*weapons.lightning_gun, placement, 0.0f, flashing));
    return batches;
}

// Vertices and indices are moved out, so the items are hollow afterwards and the list is cleared
// for the caller.
std::vector<ModelDraw> frame_model_draws(std::vector<ModelDrawItem>&& items, float dead_darkness) {
    std::vector<ModelDraw> draws;
    draws.reserve(items.size());
    for (ModelDrawItem& item : items) {
        ModelDraw draw;
        // Left unset for other entries, which is what keeps them from being drawn full-bright.
        if (item.bright) draw.bright = item.bright_colour;
        draw.vertices = std::move(item.vertices);
        draw.indices = std::move(item.indices);
        draw.texture = item.texture;
        draw.darkness = item.dead ? dead_darkness : 0.0f;
        draw.additive = item.additive;
        draw.outline = !item.additive;
        draws.push_back(std::move(draw));
    }
    items.clear();
    return draws;
}

}  // namespace varlo
