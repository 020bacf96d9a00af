/*
 * Turns the drawn players' records into this frame's shadow casters and posed model items, or into
 * plain boxes when no models are loaded. Players and bodies are animated into one list of pose
 * requests, and that list gives both the shadows and the items. FrameModels keeps the animation
 * memory from frame to frame, while its items, casters and triangles are made anew. The step reads
 * frame_rules and clears the triangle list the beams append to, so it belongs after
 * local_view_step and before lightning_beams_step.
 */
#include "varlo/view/player_models_step.hpp"

#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "common/output.hpp"
#include "common/text.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/view/model_reports.hpp"
#include "varlo/interpolation/other_players.hpp"
#include "varlo/players/player_boxes.hpp"

namespace varlo {

namespace {

// A cvar read as a number where a text that is no number must count as
// non-zero (the flags) or give the rule's own fallback: NaN for it.
float number_or_nan(const ClientApp& app, CvarHandle handle) {
    return parse_f32(app.console[handle].value).value_or(std::numeric_limits<float>::quiet_NaN());
}

FrameModelValues read_values(const ClientApp& app) {
    const ClientCvars& c = app.cvars;
    return frame_model_values(number_or_nan(app, c.cg_swingspeed), app.frame_rules.reload_lg,
                              number_or_nan(app, c.cg_playerlean), number_or_nan(app, c.cg_enemybright),
                              number_or_nan(app, c.cg_muzzleflash), app.console[c.cg_enemylowercolor].value,
                              app.console[c.cg_enemyuppercolor].value, app.console[c.cg_enemyheadcolor].value);
}

void follow_model_slots(ClientApp& app) {
    const ClientCvars& c = app.cvars;
    // The position in this array is the slot's number, so the order has to match the one the slots
    // are used in.
    const std::array<std::string_view, model_slot_count> texts{
        app.console[c.cg_forcemodel].value, app.console[c.cg_enemymodel].value, app.console[c.cg_ownmodel].value};
    const bool changed = update_model_slots(app.frame_models.slots, texts, app.player_models,
                                            renderer_textures(*app.renderer), app.game_files,
                                            console_lines_of(app.console));
    if (changed) {
        // Remembered animation was made for the earlier models, so it is dropped when a slot
        // changes. The list of bodies is kept.
        app.frame_models.players.players.clear();
        app.frame_models.own_body.reset();
    }
}

// The posing rules take both weapons in one record; the client keeps them
// apart (the lightning gun changes with its cvars), so they are lent for
// the call and given back.
template <typename Use>
void with_weapon_models(ClientApp& app, Use&& use) {
    // While `use` runs, both of the client's own weapon models are moved from, so the callback
    // must take them from its argument and not from `app`.
    WeaponModels weapons{std::move(app.knife_model), std::move(app.lightning_model)};
    use(std::as_const(weapons));
    app.knife_model = std::move(weapons.knife);
    app.lightning_model = std::move(weapons.lightning_gun);
}

}  // namespace

PlayerFrameInput frame_input_of(const EntityState& record) {
    PlayerFrameInput input;
    input.position = record.origin;
    input.velocity = record.velocity;
    input.yaw = record.yaw;
    input.pitch = record.pitch;
    input.client = record.slot;
    input.forward_move = record.move_forward;
    input.side_move = record.move_side;
    input.knife_swings = record.knife_attacks;
    input.switch_phase = record.weapon_state;
    input.crouched = record.crouched;
    input.on_ground = record.on_ground;
    input.firing = record.firing;
    input.dead = record.dead;
    // The record tells only knife or not, so anything else is posed with the lightning gun.
    input.weapon = record.knife ? weapon_knife : weapon_lightning_gun;
    return input;
}

// Falls back to 0 both without a source and when the server's number for this client isn't known;
// 0 is also the slot of the local game's player.
std::uint8_t frame_own_client(const ClientApp& app) {
    if (!has_source(app.server_view)) return 0;
    return own_server_client(app.server_view).value_or(0);
}

void player_models_step(ClientApp& app) {
    FrameModels& frame = app.frame_models;
    frame.values = read_values(app);
    frame.own_client = frame_own_client(app);
    // Goes before the check for loaded models below, because following the cvars may load one.
    follow_model_slots(app);
    frame.items.clear();
    frame.shadow_casters.clear();
    frame.dynamic_triangles.clear();

    std::vector<PlayerFrameInput> inputs;
    inputs.reserve(app.viewed_players.drawn_players.size());
    for (const EntityState& record : app.viewed_players.drawn_players) inputs.push_back(frame_input_of(record));

    // Without models the animation memory is left untouched. Dead players cast no shadow here, but
    // they are still handed to the box drawing along with the others.
    if (app.player_models.empty()) {
        for (const PlayerFrameInput& p : inputs) {
            if (!p.dead) frame.shadow_casters.push_back({p.position, p.yaw});
        }
        append_player_boxes(inputs, frame.dynamic_triangles);
        return;
    }

    const Instant now = app.frame_start;
    std::vector<PoseRequest> requests;
    // Room for one request per drawn player and one per remembered body, so the list seldom has to
    // grow.
    requests.reserve(inputs.size() + frame.players.bodies.size());
    forget_unseen_players(frame.players, inputs);
    animate_players(frame.players, inputs, app.player_models, frame.slots, frame.own_client, frame.values, now,
                    [&app] { return app.clock->now(); }, requests);
    // Adds to the same list as the players, so bodies get their shadows and items from the two
    // steps below.
    animate_bodies(frame.players, app.player_models, frame.slots, frame.own_client, now, requests);
    // The shadow turns with the legs of the posed figure, where the box path has only the view's
    // yaw to go by.
    for (const PoseRequest& request : requests) frame.shadow_casters.push_back({request.position, request.legs_yaw});
    with_weapon_models(app, [&](const WeaponModels& weapons) {
        pose_requests(requests, app.player_models, frame.slots, frame.own_client, weapons, frame.values, frame.items);
    });
}

}  // namespace varlo
