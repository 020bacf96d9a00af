/*
 * Gathers what the frame's scene needs and hands it to the renderer. scene_step_inputs reads
 * cvars, cameras and held actions from a const app into one record; scene_building_step then uses
 * that record while it changes the client's state, moving the model items out and lending the gun
 * model. The own body's animation adds a shadow caster, the casters become decals, and the gun's
 * draws join the players' draws before everything goes to draw_scene. The player models step has
 * to fill app.frame_models first, as its items are used up here.
 */
#include "varlo/view/scene_building.hpp"

#include <algorithm>
#include <utility>

#include "varlo/main/app/client_app.hpp"
#include "varlo/interpolation/other_players.hpp"
#include "varlo/view/player_models_step.hpp"
#include "varlo/players/player_shadows.hpp"

namespace varlo {

namespace {

std::int8_t sign_of(int value) { return static_cast<std::int8_t>(value > 0 ? 1 : value < 0 ? -1 : 0); }

// A followed record alone is not enough: the view must be following as well. own_body_record and
// gun_owner both decide by this, so body and gun come from the same player.
bool watching_followed(const ClientApp& app) {
    return app.server_view.followed_record.has_value() && app.viewed_players.following;
}

// The own figure stands among the drawn players (third person).
bool own_figure_drawn(const ClientApp& app) {
    return app.viewed_players.third_person_view && !app.server_view.followed_record;
}

std::optional<FirstPersonGun> first_person_gun(const ClientApp& app) {
    if (!app.game_view || app.console[app.cvars.cg_drawgun].number == 0.0f) return std::nullopt;
    const std::optional<GunOwner> owner = gun_owner(app);
    FirstPersonGun gun;
    gun.draw_gun = true;
    // A missing owner still yields a gun record, marked as having none; an empty result is kept
    // for no game view or cg_drawgun 0.
    gun.owner_present = owner.has_value();
    if (owner) {
        gun.owner_weapon = owner->weapon;
        gun.owner_firing = owner->firing;
    }
    gun.eye = app.cameras.scene.camera;
    gun.yaw = app.view_yaw;
    gun.pitch = app.view_pitch;
    gun.offset = {app.gun_settings[1], app.gun_settings[2], app.gun_settings[3]};
    gun.muzzle_flash = app.gun_settings[0] != 0.0f;
    return gun;
}

// The gun model is lent to the posing and handed back.
std::vector<ModelDraw> gun_draws(const FirstPersonGun& gun, std::optional<WeaponModel>& lightning_model) {
    WeaponModels weapons{std::nullopt, std::move(lightning_model)};
    std::vector<PosedBatch> batches = first_person_gun_batches(gun, weapons);
    // Handed back as soon as the posing is done; otherwise the next frame would find a moved-from
    // model here.
    lightning_model = std::move(weapons.lightning_gun);
    std::vector<ModelDrawItem> items;
    merge_model_batches(items, batches, false);
    std::vector<ModelDraw> draws = frame_model_draws(std::move(items), 0.0f);
    for (ModelDraw& draw : draws) draw.outline = false;
    return draws;
}

float outline_width(const ClientApp& app) {
    if (app.console[app.cvars.cg_outline].number == 0.0f) return 0.0f;
    // A negative cvar value counts as 0, the same width as with cg_outline off.
    return std::max(app.console[app.cvars.cg_outlinewidth].number, 0.0f);
}

}  // namespace

std::optional<EntityState> own_body_record(const ClientApp& app) {
    // Tested before the spectator check, so that a spectator who follows a player still gets that
    // player's body.
    if (watching_followed(app)) return *app.server_view.followed_record;
    if (app.situation.spectator_view || own_figure_drawn(app)) return std::nullopt;
    const MoveState& view = app.local_view;
    const HeldActions& held = app.held;
    EntityState r;
    r.origin = view.origin;
    r.yaw = app.view_yaw;
    r.pitch = app.view_pitch;
    r.crouched = view.crouched;
    r.on_ground = view.on_ground;
    r.dead = view.locked;
    r.knife = view.weapon == 1;
    // Attack held with weapon 0 is enough here, whereas gun_owner also waits for the weapon timer
    // and any weapon drop to finish.
    r.firing = held.attack && view.weapon == 0;
    // Opposite keys cancel out: forward alone gives 1, back alone -1, both or neither 0.
    r.move_forward = sign_of(int{held.forward} - int{held.back});
    r.move_side = sign_of(int{held.moveright} - int{held.moveleft});
    r.slot = app.frame_models.own_client;
    return r;
}

std::optional<GunOwner> gun_owner(const ClientApp& app) {
    if (watching_followed(app)) {
        const EntityState& record = *app.server_view.followed_record;
        // The record tells just knife or not, so any other weapon shows as 0.
        return GunOwner{static_cast<std::uint8_t>(record.knife ? 1 : 0), record.firing};
    }
    if (app.situation.spectator_view || own_figure_drawn(app) || app.local_view.locked) return std::nullopt;
    const MoveState& view = app.local_view;
    const bool ready = view.weapon_timer <= 0 && !view.dropping;
    return GunOwner{view.weapon, app.held.attack && ready};
}

void join_gun_draws(std::vector<ModelDraw>& draws, std::vector<ModelDraw>&& gun) {
    for (ModelDraw& part : gun) {
        // Outlined draws are passed over, since joining one would give the gun an outline. Parts
        // added earlier in this loop are found too, so gun parts sharing a texture end up in one
        // draw.
        const auto same = std::ranges::find_if(
            draws, [&](const ModelDraw& draw) { return draw.texture == part.texture && !draw.outline; });
        if (same == draws.end()) {
            part.outline = false;
            draws.push_back(std::move(part));
            continue;
        }
        // Has to be read before the vertices are appended: with 100 vertices already there, the
        // gun's index 2 becomes 102.
        const auto base = static_cast<std::uint32_t>(same->vertices.size());
        same->vertices.insert(same->vertices.end(), part.vertices.begin(), part.vertices.end());
        for (const std::uint32_t index : part.indices) same->indices.push_back(index + base);
    }
}

HitboxLines scene_hitbox_lines(const ClientApp& app) {
    if (!app.game_view) return {};
    const ClientCvars& c = app.cvars;
    const HitboxSettings settings{app.console[c.cg_drawhitboxes].number, app.console[c.cg_hitboxcolor].value,
                                  app.console[c.cg_hitboxalpha].number,  app.console[c.cg_hitboxthickness].number,
                                  app.console[c.cg_hitboxplayers].value, app.console[c.cg_hitboxcollision].number,
                                  app.console[c.cg_hitboxcollisioncolor].value};
    std::vector<HitboxPlayer> players;
    players.reserve(app.viewed_players.drawn_players.size());
    // The own figure is passed along with the others when it is among the drawn players;
    // own_client goes with the list to identify it.
    for (const EntityState& e : app.viewed_players.drawn_players) {
        players.push_back({e.origin, e.slot, e.crouched, e.dead});
    }
    return hitbox_lines(players, app.frame_models.own_client, settings);
}

SceneStepInputs scene_step_inputs(const ClientApp& app) {
    SceneStepInputs in;
    in.game_view = app.game_view;
    in.own_body = own_body_record(app);
    // Shadows need the cvar and a loaded texture; without either the step builds no shadow
    // vertices.
    if (app.console[app.cvars.cg_shadows].number != 0.0f && app.surfaces.shadow_texture) {
        in.shadows = ShadowLook{app.console[app.cvars.cg_shadowalpha].number,
                                app.console[app.cvars.cg_shadowscale].number};
    }
    in.dark_bodies = app.console[app.cvars.cg_darkbodies].number;
    in.gun = first_person_gun(app);
    in.lines = scene_hitbox_lines(app);
    in.view_proj = app.cameras.scene.view_proj;
    in.eye = app.cameras.scene.camera;
    in.vertex_light = app.console[app.cvars.r_vertexlight].number != 0.0f;
    in.outline_width = outline_width(app);
    return in;
}

Status scene_building_step(ClientApp& app, const SceneStepInputs& in) {
    FrameModels& frame = app.frame_models;
    // Runs in frames without the game view too, so the body's animation keeps up with time.
    // Without a record the stored animation is left as it was.
    if (in.own_body) {
        const std::optional<OwnBody> body =
            update_player_animation(frame.own_body, frame_input_of(*in.own_body), app.frame_start,
                                    frame.values.torso_attack_interval, frame.values.swing_speed);
        // The own caster must join the list before the shadows are built from it below.
        if (body) frame.shadow_casters.push_back({body->position, body->legs_yaw});
    }
    std::vector<DecalVertex> shadows;
    if (in.shadows) append_player_shadows(app.game->world, frame.shadow_casters, *in.shadows, shadows);
    std::vector<ModelDraw> models = frame_model_draws(std::move(frame.items), in.dark_bodies);
    // Joined after the darkening, so cg_darkbodies does not reach the gun.
    if (in.gun) join_gun_draws(models, gun_draws(*in.gun, app.lightning_model));
    // Success without drawing, placed after the work that keeps state from frame to frame.
    if (!in.game_view) return {};
    SceneInputs scene;
    scene.view_proj = in.view_proj;
    scene.eye = in.eye;
    scene.vertex_light = in.vertex_light;
    scene.world_triangles = frame.dynamic_triangles;
    // The span merely points into shadows, which must stay alive and unchanged until draw_scene
    // returns. With cg_shadows 0 and a texture loaded, the batch is set but empty.
    if (app.surfaces.shadow_texture) scene.decals = DecalBatch{*app.surfaces.shadow_texture, std::span<const DecalVertex>(shadows)};
    scene.lines = in.lines.segments;
    scene.line_width = in.lines.thickness;
    scene.models = models;
    scene.outline_width = in.outline_width;
    return app.renderer->draw_scene(scene);
}

// The inputs are complete before the step starts, so none of its changes can leak into them.
Status scene_building_step(ClientApp& app) { return scene_building_step(app, scene_step_inputs(app)); }

}  // namespace varlo
