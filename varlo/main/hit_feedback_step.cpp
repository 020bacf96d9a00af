/*
 * Turns a pending hit into a hit point and sparks, then fills the HUD's damage numbers and
 * crosshair style. hit_feedback_step takes the target's slot out of the damage-number list, and
 * landed_hit resolves it against the current view and player records. The result goes into the
 * list before the list is projected to the screen. Sparks, numbers and crosshair share the frame's
 * start time, so their ages agree within a frame.
 */
#include "varlo/main/hit_feedback_step.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numeric.hpp"
#include "game/aim.hpp"
#include "varlo/camera/view_camera.hpp"
#include "varlo/main/client_app.hpp"
#include "varlo/main/damage_numbers.hpp"

namespace varlo {

namespace {

// Where the view ray meets the player hit (his origin when it misses), and
// the sparks there; none without his record.
std::optional<LandedHit> landed_hit(ClientApp& app, std::uint8_t target) {
    const std::vector<EntityState>& others = app.viewed_players.other_players;
    const auto record = std::ranges::find_if(others, [&](const EntityState& e) { return e.slot == target; });
    if (record == others.end()) return std::nullopt;
    const Vec3 eye = view_eye_point(app.local_view, 0);
    const Vec3 direction = angle_vectors(app.view_yaw, app.view_pitch);
    const RayHit ray = ray_hits_player(eye, direction, hit_ray_range, record->origin, record->crouched);
    const Vec3 point = ray.hit ? eye + direction * ray.distance : record->origin;
    if (app.console[app.cvars.cg_hiteffect].number != 0.0f) {
        // A NaN setting becomes 0, because fmax returns its other operand; -3 also gives 0, and
        // anything above max_sparks_per_hit gives that limit.
        const float count = std::fmin(std::fmax(app.console[app.cvars.cg_hiteffectparticles].number, 0.0f),
                                      static_cast<float>(max_sparks_per_hit));
        // The direction runs from the hit point back to the eye and is not normalised, so its
        // length is their distance.
        add_hit_particles(app.beams.sparks, point, eye - point, saturating_cast<std::uint32_t>(count),
                          app.frame_start);
    }
    return LandedHit{target, point};
}

}  // namespace

void hit_feedback_step(ClientApp& app, HudState& hud) {
    DamageNumbers& list = app.damage_numbers;
    const Instant now = app.frame_start;
    std::optional<LandedHit> hit;
    // The exchange empties the slot, so a hit is handled once, even when its target has no record
    // and landed_hit returns none.
    if (const std::optional<std::uint8_t> target = std::exchange(list.hit_this_frame, std::nullopt)) {
        hit = landed_hit(app, *target);
    }
    const std::int32_t mode = cvar_integer(app.console[app.cvars.cg_damagenumbers].number);
    place_damage_numbers(list, app.viewed_players.other_players, hit, mode, now);
    hud.damage_numbers = shown_damage_numbers(list, mode, app.cameras.hud.view_proj,
                                              static_cast<float>(app.viewed_players.back_buffer_width),
                                              static_cast<float>(app.viewed_players.back_buffer_height), now);
    hud.crosshair_hit = crosshair_hit_style(cvar_integer(app.console[app.cvars.cg_crosshairhitstyle].number),
                                            app.console[app.cvars.cg_crosshairhitcolor].value,
                                            app.console[app.cvars.cg_crosshairhittime].number, app.feedback_sounds.last_hit,
                                            list.last_delta, now);
}

}  // namespace varlo
