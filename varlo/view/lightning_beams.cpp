#include "varlo/view/lightning_beams.hpp"

#include <algorithm>

#include "game/aim.hpp"
#include "varlo/camera/beam_geometry.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

constexpr std::chrono::milliseconds base_hit_window{250};

float nearest_hit(Vec3 eye, Vec3 direction, float length, std::span<const EntityState> targets) {
    float nearest = length;
    for (const EntityState& target : targets) {
        const RayHit hit = ray_hits_player(eye, direction, length, target.origin, target.crouched);
        if (hit.hit) nearest = std::min(nearest, hit.distance);
    }
    return nearest;
}

float swept_length(const World& world, Vec3 eye, Vec3 direction, float range) {
    const TraceResult trace = world.trace(eye, eye + direction * range, Vec3{}, Vec3{});
    return trace.fraction * range;
}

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

bool player_fires(const ClientApp& app) {
    if (watching_followed(app)) return app.server_view.followed_record->firing;
    if (!app.held.attack || !app.input_active || app.situation.spectator_view) return false;
    const MoveState& view = app.local_view;
    return !view.locked && view.weapon == 0 && !view.dropping && view.weapon_timer <= 0;
}

Vec3 own_beam_start(const ClientApp& app) {
    const ViewCamera& scene = app.cameras.scene;
    const bool figure = own_figure_drawn(app);
    if (app.local_view.weapon == 0 && !figure && app.console[app.cvars.cg_drawgun].number != 0.0f) {
        const Vec3 gun{app.gun_settings[1], app.gun_settings[2], app.gun_settings[3]};
        return gun_muzzle_point(scene.camera, app.view_yaw, app.view_pitch, gun,
                                lightning_flash_offset(app.lightning_model));
    }
    return eye_offset_point(figure ? scene.eye : scene.camera, app.view_yaw, app.view_pitch);
}

void own_beam(ClientApp& app) {
    LightningBeams& beams = app.beams;
    if (!player_fires(app)) {
        beams.next_shot.reset();
        return;
    }
    const Vec3 eye = app.cameras.scene.eye;
    const Vec3 direction = angle_vectors(app.view_yaw, app.view_pitch);
    const std::vector<EntityState> targets = own_beam_targets(app.viewed_players.other_players, opponent_of(app));
    const float length = beam_length(app.game->world, eye, direction, app.frame_rules.range_lg, targets);
    if (beams_shown(app)) {
        append_beam(app.frame_models.dynamic_triangles, own_beam_start(app), eye + direction * length,
                    app.cameras.scene.camera);
    }
    if (!app.situation.in_game || app.situation.spectator_view) return;
    const auto reload = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double, std::milli>(app.frame_rules.reload_lg));
    predict_shot(beams, beam_hits_target(eye, direction, length, targets), reload, app.frame_start);
}

void confirmations(ClientApp& app) {
    ServerView& view = app.server_view;
    if (!has_source(view)) return;
    std::optional<std::chrono::nanoseconds> rtt;
    if (const NetClient* client = online_client(view); client != nullptr && client->is_connected()) {
        if (const Connection* connection = client->connection(); connection != nullptr) rtt = connection->srtt;
    }
    settle_predicted_hits(app.beams, view.values.hit_counter, hit_window(rtt), app.frame_start);
    app.last_denied_hit = app.beams.last_denial;
}

bool local_player_targeted(const ClientApp& app, const EntityState& shooter) {
    if (app.situation.spectator_view && !app.viewed_players.following) return false;
    const std::optional<std::uint8_t> opponent = opponent_of(app);
    if (!shooter.in_fight) return !opponent;
    return opponent && *opponent == shooter.slot;
}

void other_beams(ClientApp& app) {
    if (!beams_shown(app)) return;
    const std::vector<EntityState>& drawn = app.viewed_players.drawn_players;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const EntityState& shooter = drawn[i];
        if (!shooter.firing) continue;
        const Vec3 eye = shooter.origin + Vec3{0, 0, shooter.crouched ? 12.0f : 26.0f};
        const Vec3 direction = angle_vectors(shooter.yaw, shooter.pitch);
        std::vector<EntityState> targets;
        for (std::size_t j = 0; j < drawn.size(); ++j) {
            if (j != i && !drawn[j].dead && drawn[j].in_fight == shooter.in_fight) targets.push_back(drawn[j]);
        }
        if (local_player_targeted(app, shooter)) {
            EntityState local;
            local.origin = app.local_view.origin;
            local.crouched = app.local_view.crouched;
            targets.push_back(local);
        }
        const float length = beam_length(app.game->world, eye, direction, app.frame_rules.range_lg, targets);
        append_beam(app.frame_models.dynamic_triangles, eye_offset_point(eye, shooter.yaw, shooter.pitch),
                    eye + direction * length, app.cameras.scene.camera);
    }
}

void draw_sparks(ClientApp& app) {
    const HitEffectLook look{app.console[app.cvars.cg_hiteffecttime].number,
                             app.console[app.cvars.cg_hiteffectsize].number,
                             app.console[app.cvars.cg_hiteffectcolor].value};
    update_hit_particles(app.beams.sparks, look, app.cameras.scene.camera, app.frame_start,
                         app.frame_models.dynamic_triangles);
}

}  // namespace

std::vector<EntityState> own_beam_targets(std::span<const EntityState> others, std::optional<std::uint8_t> opponent) {
    std::vector<EntityState> targets;
    for (const EntityState& e : others) {
        if (e.dead) continue;
        if (opponent ? e.slot == *opponent : !e.in_fight) targets.push_back(e);
    }
    return targets;
}

float beam_length(const World& world, Vec3 eye, Vec3 direction, float range, std::span<const EntityState> targets) {
    return nearest_hit(eye, direction, swept_length(world, eye, direction, range), targets);
}

bool beam_hits_target(Vec3 eye, Vec3 direction, float length, std::span<const EntityState> targets) {
    return std::ranges::any_of(targets, [&](const EntityState& target) {
        return ray_hits_player(eye, direction, length + 0.5f, target.origin, target.crouched).hit;
    });
}

void predict_shot(LightningBeams& beams, bool hits, std::chrono::nanoseconds reload, Instant now) {
    const Instant due = beams.next_shot.value_or(now);
    if (now < due) return;
    if (hits) beams.predicted_hits.push_back(now);
    beams.next_shot = time_since(now, due) < reload ? saturating_later(due, reload) : saturating_later(now, reload);
}

std::chrono::nanoseconds hit_window(std::optional<std::chrono::nanoseconds> smoothed_rtt) {
    return base_hit_window + smoothed_rtt.value_or(std::chrono::nanoseconds{0});
}

void settle_predicted_hits(LightningBeams& beams, std::uint16_t hit_counter, std::chrono::nanoseconds window,
                           Instant now) {
    if (beams.hit_counter && *beams.hit_counter != hit_counter) {
        const auto confirmed = static_cast<std::uint16_t>(hit_counter - *beams.hit_counter);
        const std::size_t removed = std::min<std::size_t>(confirmed, beams.predicted_hits.size());
        beams.predicted_hits.erase(beams.predicted_hits.begin(),
                                   beams.predicted_hits.begin() + static_cast<std::ptrdiff_t>(removed));
    }
    beams.hit_counter = hit_counter;
    while (!beams.predicted_hits.empty() && time_since(now, beams.predicted_hits.front()) > window) {
        beams.predicted_hits.pop_front();
        ++beams.denied;
        beams.last_denial = now;
    }
}

void forget_predicted_hits(LightningBeams& beams) {
    beams.hit_counter.reset();
    beams.predicted_hits.clear();
}

void append_beam(std::vector<WorldMeshVertex>& triangles, Vec3 start, Vec3 end, Vec3 camera) {
    if (const auto ribbon = beam_ribbon(start, end, camera)) triangles.insert(triangles.end(), ribbon->begin(), ribbon->end());
}

void lightning_beams_step(ClientApp& app) {
    if (!app.game) return;
    own_beam(app);
    confirmations(app);
    other_beams(app);
    draw_sparks(app);
}

}  // namespace varlo
