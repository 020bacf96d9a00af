#include "server/sim/weapons.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/aim.hpp"
#include "game/eye.hpp"
#include "game/game_rules.hpp"
#include "server/sim/antilag.hpp"
#include "server/sim/bodies.hpp"
#include "server/sim/damage.hpp"
#include "server/sim/fights.hpp"
#include "world/float_math.hpp"
#include "server/sim/cvar_records.hpp"

namespace varlo {

namespace {

constexpr std::uint8_t knife_weapon = 1;

// `reload` is the weapon's reload after this shot.
void fire_lightning_gun(GameState& state, std::uint64_t slot, const UserCmd& command, float reload,
                        const GameRules& rules, const Console& console) {
    Player& shooter = *player(state, slot);
    shooter.reload_ms = reload;
    shooter.lg_shots += 1;
    shooter.last_attack_time = state.clock;

    const Vec3 eye = eye_position(shooter.move);
    const Vec3 aim = angle_vectors(command.yaw, command.pitch);
    // The beam's wall serves the players and the bodies alike.
    const LgBeam beam = lg_beam(state, slot, eye, aim, rules.range_lg, console);
    const std::optional<AntilagHit>& hit = beam.hit;
    push_hit_history(shooter, hit.has_value());
    if (hit) apply_damage(state, slot, hit->slot, rules.damage_lg, false, console);
    lg_hit_bodies(state, slot, eye, aim, hit.has_value(), hit ? hit->distance : 0, rules.range_lg, console, beam.wall);
}

}  // namespace

LgBeam lg_beam(GameState& state, std::uint64_t slot, const Vec3& eye, const Vec3& direction, float range,
               const Console& console) {
    if (!std::isfinite(range)) {
        const float wall = wall_limit(state.world, eye, direction, range);
        return {antilag_hit_before(state, slot, eye, direction, wall, 0, console), wall};
    }
    // A finite range gives a wall between 0 and the range (a trace's fraction
    // lies in 0..1), and a cylinder a ray meets within a limit is met within
    // a longer one at the same distance: so the players met before the wall
    // are those met along the range no further than the wall, and the
    // nearest of them is the nearest along the range if that is not beyond
    // the wall.
    const std::optional<AntilagHit> along = antilag_hit_before(state, slot, eye, direction, range, 0, console);
    if (!along && !beam_meets_a_body(state, eye, direction, range)) return {std::nullopt, range};
    const float wall = wall_limit(state.world, eye, direction, range);
    if (along && along->distance <= wall) return {along, wall};
    return {std::nullopt, wall};
}

bool strikes_from_behind(const Vec3& attacker_origin, const Vec3& target_origin, float target_yaw) {
    const float dx = target_origin.x - attacker_origin.x;
    const float dy = target_origin.y - attacker_origin.y;
    const float inverse_length = 1.0f / sqrt_f32(dx * dx + dy * dy);
    if (!std::isfinite(inverse_length) || !(inverse_length > 0)) return false;
    const float t = target_yaw * degrees_to_radians;
    const float facing = cos_f32(t) * dx * inverse_length + sin_f32(t) * dy * inverse_length;
    return facing > knife_back_cosine;
}

void use_weapon(GameState& state, std::uint64_t slot, const UserCmd& command, const Console& console) {
    Player* holder = player(state, slot);
    if (!holder || !holder->alive()) return;
    const GameRules rules = current_game_rules(state, console);
    const float dt_ms = static_cast<float>(command.duration_us) / 1000.0f;
    const float reload_before = holder->reload_ms;
    const float reload_now = reload_before - dt_ms;
    holder->reload_ms = reload_now;
    holder->knife_combo_ms = std::min(holder->knife_combo_ms + dt_ms, knife_combo_ms_cap);
    if (reload_now > 0) return;

    const bool knife_out = holder->move.weapon == knife_weapon;
    const bool trigger = knife_out ? (command.attack || command.attack2) && rules.knife : command.attack;
    if (!trigger || holder->move.dropping || holder->move.weapon_timer > 0) {
        holder->reload_ms = 0;
        return;
    }
    if (knife_out) {
        knife_attack(state, slot, command, console);
        return;
    }
    // The leftover of a running reload carries into the next one, so the
    // average rate of fire is exact whatever the command lengths.
    const float reload = reload_before > 0 ? reload_now + rules.reload_lg : rules.reload_lg;
    fire_lightning_gun(state, slot, command, reload, rules, console);
}

void knife_attack(GameState& state, std::uint64_t slot, const UserCmd& command, const Console& console) {
    Player* attacker = player(state, slot);
    if (!attacker) return;
    const GameRules rules = current_game_rules(state, console);

    const bool stab = command.attack2 && !command.attack;
    std::int32_t front_damage = rules.damage_knife_stab;
    if (!stab) {
        const bool combo = attacker->knife_combo_ms < rules.knife_combo_time;
        attacker->knife_combo_ms = 0;
        front_damage = combo ? rules.damage_knife_slash2 : rules.damage_knife_slash;
    }
    attacker->knife_attacks += 1;
    attacker->last_knife_stab = stab;
    attacker->last_attack_time = state.clock;

    const Vec3 eye = eye_position(attacker->move);
    const Vec3 aim = angle_vectors(command.yaw, command.pitch);
    const float reach = stab ? rules.range_knife_stab : rules.range_knife_slash;
    std::optional<AntilagHit> hit = antilag_hit_check(state, slot, eye, aim, reach, 0, console);
    if (!hit) hit = antilag_hit_check(state, slot, eye, aim, reach, knife_near_miss_margin, console);

    if (stab) {
        attacker->reload_ms = rules.reload_knife_stab;
    } else {
        attacker->reload_ms = hit ? rules.reload_knife_slash : rules.reload_knife_miss;
    }
    if (!hit) return;
    const Player* target = player(state, hit->slot);
    if (!target || ranked_pair(state, console, *attacker, *target)) return;

    std::int32_t damage = front_damage;
    if (strikes_from_behind(attacker->move.origin, target->move.origin, target->last_cmd.yaw)) {
        damage = stab ? rules.damage_knife_stab_back : rules.damage_knife_slash_back;
    }
    apply_damage(state, slot, hit->slot, damage, true, console);
}

}  // namespace varlo
