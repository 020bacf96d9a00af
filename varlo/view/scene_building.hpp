#pragma once

// The frame's three-dimensional view handed to the renderer in one call:
// the own body's shadow caster, the player shadows on the world, the
// first-person gun joined into the model list, the model draws (dead
// bodies darkened), the hitbox lines, and draw_scene itself, only in
// frames that show the game.
// Entry points: own_body_record, gun_owner, join_gun_draws,
// scene_model_draws, scene_hitbox_lines, SceneStepInputs,
// scene_step_inputs, scene_building_step.

#include <optional>
#include <span>
#include <vector>

#include "game/wire.hpp"
#include "platform/result.hpp"
#include "render/model_pass.hpp"
#include "varlo/hitboxes/hitbox_lines.hpp"
#include "varlo/players/player_shadows.hpp"
#include "varlo/players/player_posing.hpp"

namespace varlo {

struct ClientApp;

// The record that drives the viewed player's own body this frame, or none
// (spectating without a followed record, or the own figure is drawn).
std::optional<EntityState> own_body_record(const ClientApp& app);

// Whose gun the first person shows: the followed player's, or the own
// (none while spectating, in third person or locked).
struct GunOwner {
    std::uint8_t weapon = 0;  // 0 lightning gun, 1 knife
    bool firing = false;
};
std::optional<GunOwner> gun_owner(const ClientApp& app);

// The gun's draws join the list: each is appended to the first draw of
// its texture that is not outlined, else it is added, never outlined.
void join_gun_draws(std::vector<ModelDraw>& draws, std::vector<ModelDraw>&& gun);

// The hitbox lines of the drawn players with the cg_hitbox* cvars; none
// while cg_drawhitboxes is 0.
HitboxLines scene_hitbox_lines(const ClientApp& app);

// What the frame's scene is made from besides the frame's model records,
// read before the step changes any of them.
struct SceneStepInputs {
    bool game_view = false;                // only such a frame is drawn
    std::optional<EntityState> own_body;   // own_body_record
    std::optional<ShadowLook> shadows;     // none with cg_shadows 0 or no shadow texture
    float dark_bodies = 0;                 // cg_darkbodies
    std::optional<FirstPersonGun> gun;     // none without the game view or with cg_drawgun 0
    HitboxLines lines;
    Matrix4 view_proj{};
    Vec3 eye;                              // the scene camera, whose cluster decides what the map shows
    bool vertex_light = false;             // r_vertexlight
    float outline_width = 0;
};

SceneStepInputs scene_step_inputs(const ClientApp& app);

// The whole step: the own body's shadow caster and the frame's model
// records taken from app.frame_models, the gun model lent for its draws,
// then draw_scene; a draw_scene failure is returned (it ends the client).
Status scene_building_step(ClientApp& app, const SceneStepInputs& inputs);

// The same with this frame's inputs.
Status scene_building_step(ClientApp& app);

}  // namespace varlo
