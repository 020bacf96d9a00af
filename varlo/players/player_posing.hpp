#pragma once

// Posed players and guns into the frame's list of model draws: each pose
// request is posed with the model its player wears (the bright variant when
// asked for, coloured per part) and, when alive, its weapon on the hand;
// the first-person gun stands before the eye. merge_model_batches folds
// the posed batches into one draw per texture and dead mark, so the draw
// count stays near the texture count.
// Entry points: ModelDrawItem, PosedBatch, merge_model_batches,
// pose_requests, FirstPersonGun, first_person_gun_batches,
// frame_model_draws.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/posing.hpp"
#include "render/images.hpp"
#include "render/model_pass.hpp"
#include "varlo/players/player_scene.hpp"
#include "varlo/players/weapon_model_loader.hpp"

namespace varlo {

// One entry of the frame's draw list.
struct ModelDrawItem {
    TextureId texture = 0;
    std::vector<ModelDrawVertex> vertices;  // position, normal, texture u, v
    std::vector<std::uint32_t> indices;
    bool bright = false;
    std::array<float, 3> bright_colour{1, 1, 1};
    bool additive = false;
    bool dead = false;
};

// A posed batch with its renderer texture and how it is drawn.
struct PosedBatch {
    TextureId texture = 0;
    std::vector<ModelVertex> vertices;  // texture u, v, position, normal
    std::vector<std::uint32_t> indices;
    bool bright = false;
    std::array<float, 3> bright_colour{1, 1, 1};
    bool additive = false;
};

// Each batch in order joins the entry of its texture and dead flag (a new
// one, taking the batch's look, when there is none), its vertices
// reordered and its indices raised by the entry's earlier vertex count.
void merge_model_batches(std::vector<ModelDrawItem>& draws, std::span<PosedBatch> batches, bool dead);

// A weapon's batches as draws: a texture of the flash alone is bright
// white and additive. Batches whose texture has no renderer texture are
// dropped.
void append_weapon_batches(std::vector<PosedBatch>& out, const WeaponModel& weapon,
                           std::vector<ModelBatch> batches);

// Posing, request by request: the model by the slot chain (none: nothing
// drawn); bodies merged as dead without a weapon; live players with the
// knife (weapon 1) or the lightning gun on "tag_weapon" when that model
// is loaded and the tag exists.
void pose_requests(std::span<const PoseRequest> requests, const PlayerModelList& models, const ModelSlots& slots,
                   std::uint8_t own_client, const WeaponModels& weapons, const FrameModelValues& values,
                   std::vector<ModelDrawItem>& draws);

// What the frame knows of the gun shown in first person; `owner_present` is
// false when the frame has no own body (no gun then).
struct FirstPersonGun {
    bool draw_gun = true;  // cg_drawgun not 0
    bool owner_present = false;
    std::uint8_t owner_weapon = weapon_lightning_gun;
    bool owner_firing = false;
    Vec3 eye;
    float yaw = 0, pitch = 0;  // the view, degrees
    Vec3 offset{24, 12, -9};   // cg_gunx, cg_guny, cg_gunz
    bool muzzle_flash = true;  // cg_muzzleflash not 0
};

// The gun's batches, none with the knife or without the lightning gun's
// model: placed at eye + x F + y R + z U with the axes F, -R, U.
std::vector<PosedBatch> first_person_gun_batches(const FirstPersonGun& gun, const WeaponModels& weapons);

// The renderer's draws of a finished draw list, in order: a bright entry
// draws full-bright in its colour, dead bodies at `dead_darkness` (not
// clamped here), and everything but the additive flashes is outlined.
std::vector<ModelDraw> frame_model_draws(std::vector<ModelDrawItem>&& items, float dead_darkness);

}  // namespace varlo
