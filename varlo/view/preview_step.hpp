#pragma once

// The library screens' turning preview of a player model, a weapon model or
// a weapon's flash: which library shows this frame and what its pick asks
// for, the model that request resolves to (loaded once, weapon models kept
// in a cache that only grows), and its drawing into the renderer's 256 x 256
// preview target each frame, posed afresh at the turn angle and framed so
// the whole model fits. What was drawn, or why not, goes to the showing
// screen's shown_preview; a failed draw is no reason to stop.
// Its record is PreviewState (records/view_records.hpp).
// Entry points: showing_library, settle_preview, update_library_preview, posed_player_preview,
// posed_weapon_preview, preview_camera, model_preview_step.

#include <optional>
#include <span>
#include <vector>

#include "model/player_model.hpp"
#include "render/shader_constants.hpp"
#include "varlo/library/library_state.hpp"
#include "varlo/players/player_posing.hpp"
#include "varlo/view/records/view_records.hpp"

namespace varlo {

struct ClientApp;

struct LibraryState;

// The library whose tab shows this frame: the game menu's while it shows its
// library tab, else the escape menu's while it is open on its library tab;
// the flag tells the escape menu's. None when neither shows.
struct ShowingLibrary {
    LibraryState* state = nullptr;
    bool escape_menu = false;
};
std::optional<ShowingLibrary> showing_library(ClientApp& app);

// A new request resolves its model (a player model through the model list,
// a weapon or flash through the cache or the loader, the flash named like
// the weapon); the same request keeps the model it had. The angle turns 45
// degrees a second from the client's start. No request: no preview.
void settle_preview(ClientApp& app, std::optional<PreviewRequest> request, bool for_escape_menu);

// Legs at the first frame of animation 22, torso at that of 11, unblended,
// at the origin, every part turned to the angle.
std::vector<PosedBatch> posed_player_preview(const PlayerModel& model, float angle_degrees);

// The middle of the model's x-y extent moved onto the z axis, then turned
// about it by the angle; the flash part only for a flash preview, drawn
// full-bright and additive.
std::vector<PosedBatch> posed_weapon_preview(const WeaponModel& model, float angle_degrees, bool flash);

struct PreviewCamera {
    float top = 32;
    float bottom = -32;
    float radius = 0;
    Matrix4 view_proj{};
};

// Frames the merged geometry: its height range and widest distance from the
// z axis (32 and -32 without vertices), seen from the +x side 10 degrees
// above its middle through a 30-degree view.
PreviewCamera preview_camera(std::span<const ModelDrawItem> items);

// Poses, merges, frames and draws the current preview, then stores the
// outcome in the asking screen's shown_preview. Nothing without one.
void model_preview_step(ClientApp& app);

// Once a frame after the menu frame: the showing library's request is
// settled (a new kind or name loaded) and drawn.
void update_library_preview(ClientApp& app);

}  // namespace varlo
