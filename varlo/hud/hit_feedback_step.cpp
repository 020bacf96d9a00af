/*
 * Carries the frame's hit into the HUD record. The pending target is turned into a point on the
 * player hit, the damage numbers are placed with it, and only then are the numbers to show read
 * from the same list. The crosshair style uses the hit time that the feedback sounds keep, so
 * their step should come earlier in the frame.
 */
#include "varlo/hud/hit_feedback_step.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numeric.hpp"
#include "game/aim.hpp"
#include "varlo/camera/view_camera.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/hud/damage_numbers.hpp"
#include "varlo/feedback/hit_particles.hpp"

namespace varlo {

namespace {

// Where the view ray meets the player hit (his origin when it misses), and
// the sparks there; none without his record.
std::optional<LandedHit> landed_hit(ClientApp& app, std::uint8_t target) {
    const std::vector<EntityState>& others = app.viewed_players.other_players;
    const auto record = std::ranges::find_if(others, [&](const EntityState& e) { return e.slot == target; });
    if (record == others.end()) return std::nullopt;
    const MoveState& view = app.local_view;
    const ShooterView shooter{view.origin, app.view_yaw, app.view_pitch, view.crouched, view.locked};
    // One call does two jobs: it adds the sparks and returns the point that the damage number is
    // anchored to.
    const Vec3 point = add_shot_hit_sparks(app.beams.sparks, shooter, record->origin, record->crouched,
                                           app.console[app.cvars.cg_hiteffect].number,
                                           app.console[app.cvars.cg_hiteffectparticles].number, app.frame_start);
    return LandedHit{target, point};
}

}  // namespace

void hit_feedback_step(ClientApp& app, HudState& hud) {
    DamageNumbers& list = app.damage_numbers;
    const Instant now = app.frame_start;
    std::optional<LandedHit> hit;
    // The exchange empties the field, so a hit is used once and can't throw sparks again in the
    // next frame. If the target has no record, hit stays empty and the numbers are placed without
    // a point.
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
