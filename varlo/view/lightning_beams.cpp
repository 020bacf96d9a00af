/*
 * Turns the client's state for one frame into beam triangles and keeps the queue of hits predicted
 * while the player fires. lightning_beam_inputs gathers what the frame needs into one struct, and
 * the step works from that struct and the LightningBeams record, with no ClientApp in reach. The
 * own beam comes first and may queue a hit, then the server's counter settles the queue, then the
 * other shooters' beams and the sparks join the same triangle list. The beams are appended and the
 * list is not emptied here, so player_models_step, which clears it, has to run earlier in the
 * frame.
 */
#include "varlo/view/lightning_beams.hpp"

#include <algorithm>

#include "game/aim.hpp"
#include "varlo/camera/beam_geometry.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

// The wait a predicted hit gets before the round trip is added: with a round trip of 60 ms the
// window is 310 ms, and without one it is 250 ms.
constexpr std::chrono::milliseconds base_hit_window{250};

// Starts from `length` and only ever shortens it, so a list without a hit gives `length` back.
// With a length of 500 and hits at 300 and 200 the result is 200, whatever the order of the list.
float nearest_hit(Vec3 eye, Vec3 direction, float length, std::span<const EntityState> targets) {
    float nearest = length;
    for (const EntityState& target : targets) {
        const RayHit hit = ray_hits_player(eye, direction, length, target.origin, target.crouched);
        if (hit.hit) nearest = std::min(nearest, hit.distance);
    }
    return nearest;
}

// The fraction is the part of the sweep that was free: 0.25 over a range of 800 gives a length of
// 200.
float swept_length(const World& world, Vec3 eye, Vec3 direction, float range) {
    const TraceResult trace = world.trace(eye, eye + direction * range, Vec3{}, Vec3{});
    return trace.fraction * range;
}

// Outside a game the server view's opponent value is ignored, and the own beam then looks for
// targets among the players not in a fight.
std::optional<std::uint8_t> opponent_of(const ClientApp& app) {
    if (!app.situation.in_game) return std::nullopt;
    return app.server_view.values.opponent;
}

bool watching_followed(const ClientApp& app) {
    return app.server_view.followed_record.has_value() && app.viewed_players.following;
}

bool own_figure_drawn(const ClientApp& app) {
    return app.viewed_players.third_person_view && !app.server_view.followed_record;
}

bool beams_shown(const ClientApp& app) { return app.console[app.cvars.cg_beams].number != 0.0f; }

// For a followed player his record alone decides and the local keys don't matter. Otherwise the
// held key counts only when the frame's view state could fire, so the beam begins in the frame the
// weapon timer runs out there, without waiting for the server.
bool player_fires(const ClientApp& app) {
    if (watching_followed(app)) return app.server_view.followed_record->firing;
    if (!app.held.attack || !app.input_active || app.situation.spectator_view) return false;
    const MoveState& view = app.local_view;
    return !view.locked && view.weapon == 0 && !view.dropping && view.weapon_timer <= 0;
}

// The beam leaves the muzzle only when the gun is on screen: weapon 0, no own figure drawn and
// cg_drawgun not zero. In the other cases it starts from an offset to the view point, taken from
// the scene's eye instead of its camera when the own figure is drawn.
Vec3 own_beam_start(const ClientApp& app) {
    const ViewCamera& scene = app.cameras.scene;
    const bool figure = own_figure_drawn(app);
    if (app.local_view.weapon == 0 && !figure && app.console[app.cvars.cg_drawgun].number != 0.0f) {
        // Index 0 holds the muzzle flash setting, so the gun's position starts at 1;
        // local_view_step fills the array in this order.
        const Vec3 gun{app.gun_settings[1], app.gun_settings[2], app.gun_settings[3]};
        return gun_muzzle_point(scene.camera, app.view_yaw, app.view_pitch, gun,
                                lightning_flash_offset(app.lightning_model));
    }
    return eye_offset_point(figure ? scene.eye : scene.camera, app.view_yaw, app.view_pitch);
}

// Keeps fights apart for the local player. With opponent 3, a shooter in a fight hits him only
// from slot 3, and a shooter outside any fight hits him only while he has no opponent.
bool local_player_targeted(const LightningBeamInputs& in, const EntityState& shooter) {
    if (!in.local_targetable) return false;
    if (!shooter.in_fight) return !in.opponent;
    return in.opponent && *in.opponent == shooter.slot;
}

void own_beam(const LightningBeamInputs& in, LightningBeams& beams, std::vector<WorldMeshVertex>& triangles) {
    if (!in.fires) {
        // Forgetting the due time lets the next press count as a shot at once, instead of waiting
        // out the old rhythm.
        beams.next_shot.reset();
        return;
    }
    const std::vector<EntityState> targets = own_beam_targets(in.others, in.opponent);
    const float length = beam_length(*in.world, in.eye, in.direction, in.range, targets);
    // Hiding the beams skips the drawing alone; the prediction below goes on, with the same
    // targets and length.
    if (in.shown) append_beam(triangles, in.own_start, in.eye + in.direction * length, in.camera);
    if (!in.predicts) return;
    predict_shot(beams, beam_hits_target(in.eye, in.direction, length, targets), in.reload, in.now);
}

void confirmations(const LightningBeamInputs& in, LightningBeams& beams, std::optional<Instant>& last_denied_hit) {
    if (!in.confirms) return;
    settle_predicted_hits(beams, in.hit_counter, hit_window(in.rtt), in.now);
    // Copied even when nothing new was denied, so this value mirrors the record's whenever there
    // is a source.
    last_denied_hit = beams.last_denial;
}

void other_beams(const LightningBeamInputs& in, std::vector<WorldMeshVertex>& triangles) {
    if (!in.shown) return;
    for (std::size_t i = 0; i < in.drawn.size(); ++i) {
        const EntityState& shooter = in.drawn[i];
        if (!shooter.firing) continue;
        // The eye stands 26 above the record's origin, or 12 when crouched: an origin at height
        // 100 gives 126 or 112.
        const Vec3 eye = shooter.origin + Vec3{0, 0, shooter.crouched ? 12.0f : 26.0f};
        const Vec3 direction = angle_vectors(shooter.yaw, shooter.pitch);
        std::vector<EntityState> targets;
        for (std::size_t j = 0; j < in.drawn.size(); ++j) {
            // The shooter has to be left out of his own targets, since the ray starts inside him.
            // Players in a fight and players outside one can't stop each other's beams.
            if (j != i && !in.drawn[j].dead && in.drawn[j].in_fight == shooter.in_fight) targets.push_back(in.drawn[j]);
        }
        if (local_player_targeted(in, shooter)) {
            // A stand-alone record with just the two fields the ray test reads; the others keep
            // their defaults and aren't looked at on this path.
            EntityState local;
            local.origin = in.local_origin;
            local.crouched = in.local_crouched;
            targets.push_back(local);
        }
        // The length is measured from the eye, while the ribbon starts at an offset from it; both
        // lead to the same end point.
        const float length = beam_length(*in.world, eye, direction, in.range, targets);
        append_beam(triangles, eye_offset_point(eye, shooter.yaw, shooter.pitch), eye + direction * length, in.camera);
    }
}

}  // namespace

std::vector<EntityState> own_beam_targets(std::span<const EntityState> others, std::optional<std::uint8_t> opponent) {
    std::vector<EntityState> targets;
    for (const EntityState& e : others) {
        if (e.dead) continue;
        // An opponent is matched by slot alone, whatever his in_fight flag says. If he is dead the
        // list stays empty and the beam runs on to the world.
        if (opponent ? e.slot == *opponent : !e.in_fight) targets.push_back(e);
    }
    return targets;
}

// The world's length is the limit for the player test, so nobody behind a wall is hit: with a wall
// at 300, a player at 400 leaves 300 and one at 200 gives 200.
float beam_length(const World& world, Vec3 eye, Vec3 direction, float range, std::span<const EntityState> targets) {
    return nearest_hit(eye, direction, swept_length(world, eye, direction, range), targets);
}

bool beam_hits_target(Vec3 eye, Vec3 direction, float length, std::span<const EntityState> targets) {
    return std::ranges::any_of(targets, [&](const EntityState& target) {
        // The beam may end exactly on the target it met, where rounding could make a second test
        // of the same length miss; the extra half unit prevents that.
        return ray_hits_player(eye, direction, length + 0.5f, target.origin, target.crouched).hit;
    });
}

void predict_shot(LightningBeams& beams, bool hits, std::chrono::nanoseconds reload, Instant now) {
    // With no shot pending the due time is now, so the first firing frame counts at once.
    const Instant due = beams.next_shot.value_or(now);
    if (now < due) return;
    // Queued with the current time at the back, which keeps the queue in time order as
    // settle_predicted_hits needs. A miss queues nothing but still uses up the interval.
    if (hits) beams.predicted_hits.push_back(now);
    // With a reload of 50 ms and a shot due at 100, a frame at 110 sets the next to 150, so the 10
    // ms of lateness don't add up. A frame at 170 is a whole interval late and starts anew, at
    // 220.
    beams.next_shot = time_since(now, due) < reload ? saturating_later(due, reload) : saturating_later(now, reload);
}

std::chrono::nanoseconds hit_window(std::optional<std::chrono::nanoseconds> smoothed_rtt) {
    return base_hit_window + smoothed_rtt.value_or(std::chrono::nanoseconds{0});
}

void settle_predicted_hits(LightningBeams& beams, std::uint16_t hit_counter, std::chrono::nanoseconds window,
                           Instant now) {
    // Confirmation comes before the age check, so a hit the counter confirms in this frame is not
    // denied for being old.
    if (beams.hit_counter && *beams.hit_counter != hit_counter) {
        // The subtraction is done in int and cut back to 16 bits, which handles the counter's
        // wrap: from 65534 to 2 gives 4.
        const auto confirmed = static_cast<std::uint16_t>(hit_counter - *beams.hit_counter);
        // The server may confirm more hits than were predicted; the surplus is dropped and not
        // held against later predictions.
        const std::size_t removed = std::min<std::size_t>(confirmed, beams.predicted_hits.size());
        beams.predicted_hits.erase(beams.predicted_hits.begin(),
                                   beams.predicted_hits.begin() + static_cast<std::ptrdiff_t>(removed));
    }
    beams.hit_counter = hit_counter;
    // The front is the oldest hit, so the loop can stop at the first one still inside the window.
    // A hit exactly as old as the window stays.
    while (!beams.predicted_hits.empty() && time_since(now, beams.predicted_hits.front()) > window) {
        beams.predicted_hits.pop_front();
        ++beams.denied;
        beams.last_denial = now;
    }
}

void append_beam(std::vector<WorldMeshVertex>& triangles, Vec3 start, Vec3 end, Vec3 camera) {
    if (const auto ribbon = beam_ribbon(start, end, camera)) triangles.insert(triangles.end(), ribbon->begin(), ribbon->end());
}

LightningBeamInputs lightning_beam_inputs(const ClientApp& app) {
    LightningBeamInputs in;
    // The default inputs have a null world, which the step takes as a sign to do nothing.
    if (!app.game) return in;
    in.world = &app.game->world;
    in.now = app.frame_start;
    in.shown = beams_shown(app);
    in.camera = app.cameras.scene.camera;
    in.fires = player_fires(app);
    in.eye = app.cameras.scene.eye;
    in.direction = angle_vectors(app.view_yaw, app.view_pitch);
    in.own_start = own_beam_start(app);
    in.others = app.viewed_players.other_players;
    in.opponent = opponent_of(app);
    in.range = app.frame_rules.range_lg;
    // The rule is a number of milliseconds that may have a fraction, so it passes through double:
    // 62.5 becomes 62,500,000 ns.
    in.reload = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double, std::milli>(app.frame_rules.reload_lg));
    in.predicts = app.situation.in_game && !app.situation.spectator_view;
    const ServerView& view = app.server_view;
    in.confirms = has_source(view);
    in.hit_counter = view.values.hit_counter;
    if (const NetClient* client = online_client(view); client != nullptr && client->is_connected()) {
        if (const Connection* connection = client->connection(); connection != nullptr) in.rtt = connection->srtt;
    }
    in.drawn = app.viewed_players.drawn_players;
    in.local_targetable = !(app.situation.spectator_view && !app.viewed_players.following);
    // The view state already holds the followed player's when a record is followed, so the target
    // stands where the view belongs.
    in.local_origin = app.local_view.origin;
    in.local_crouched = app.local_view.crouched;
    in.sparks = HitEffectLook{app.console[app.cvars.cg_hiteffecttime].number,
                              app.console[app.cvars.cg_hiteffectsize].number,
                              app.console[app.cvars.cg_hiteffectcolor].value};
    return in;
}

void lightning_beams_step(const LightningBeamInputs& inputs, LightningBeams& beams,
                          std::optional<Instant>& last_denied_hit, std::vector<WorldMeshVertex>& triangles) {
    // Without a map nothing at all runs: no hit is denied, no spark is updated and the records
    // stay as they were.
    if (inputs.world == nullptr) return;
    own_beam(inputs, beams, triangles);
    confirmations(inputs, beams, last_denied_hit);
    other_beams(inputs, triangles);
    update_hit_particles(beams.sparks, inputs.sparks, inputs.camera, inputs.now, triangles);
}

void lightning_beams_step(ClientApp& app) {
    lightning_beams_step(lightning_beam_inputs(app), app.beams, app.last_denied_hit, app.frame_models.dynamic_triangles);
}

}  // namespace varlo
