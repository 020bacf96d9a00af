/*
 * Turns a hit or a death into its consequences on the game state. A hit passes through
 * apply_damage, which lowers health, may open a fight, credits the attacker and then hands a
 * victim below 1 health to kill_player. That order matters: the credit reads the fight just
 * opened, and the death closes it with the credited counts. kill_player settles the fight results
 * first, then marks the death and appends the frag event.
 */
#include "server/sim/damage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>

#include "common/numeric.hpp"
#include "game/game_rules.hpp"
#include "server/sim/fights.hpp"
#include "server/sim/cvar_records.hpp"

namespace varlo {

namespace {

// Callers form their sums in 64 bits and cut them here, so health near the limits of 32 bits stops
// there instead of overflowing.
std::int32_t clamped_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void start_fight(Player& attacker, std::uint64_t attacker_slot, Player& victim, std::uint64_t victim_slot,
                 bool ranked, bool knife) {
    for (auto [fighter, other_slot] : {std::pair{&attacker, victim_slot}, std::pair{&victim, attacker_slot}}) {
        fighter->fight = other_slot;
        fighter->fight_ranked = ranked;
        // The counters are never reset for a fight; end_fight subtracts this base from them. The
        // opening hit is credited only after this, so it counts as part of the fight.
        fighter->fight_base = {fighter->lg_shots, fighter->lg_hits};
        fighter->fight_damage = 0;
    }
    // The shot that opened the fight belongs to it.
    if (!knife) attacker.fight_base.shots -= 1;
}

// Halves round away from zero; the heal never lowers health, even above the
// maximum.
void heal_vampire(Player& attacker, std::int32_t damage, const GameRules& rules) {
    // With 7 damage and a vampiric value of 0.5 the share is 3.5, which heals 4.
    const float share = static_cast<float>(damage) * rules.vampiric;
    const std::int32_t heal = saturating_cast<std::int32_t>(std::round(share));
    // At a maximum of 100, an attacker with 98 health healed by 4 gets 100. One with 150 gets 100
    // here too, and the max below then keeps its 150.
    const std::int32_t healed =
        clamped_i32(std::min<std::int64_t>(std::int64_t{attacker.health} + heal, rules.max_health));
    attacker.health = std::max(attacker.health, healed);
}

void credit_attacker(Player& attacker, std::uint64_t victim_slot, std::int32_t damage, bool knife,
                     const GameRules& rules) {
    const auto dealt = static_cast<std::uint32_t>(damage);
    attacker.hits += 1;
    if (!knife) attacker.lg_hits += 1;
    attacker.damage_dealt += dealt;
    // An attacker without a fight has no value here and matches no slot, so damage to third
    // players stays out of the fight's total.
    if (attacker.fight == victim_slot) attacker.fight_damage += dealt;
    attacker.last_hit = victim_slot;
    heal_vampire(attacker, damage, rules);
}

// The victim had just won against the killer at this very game time: the two
// killed each other, so both sides of that fight become a draw.
void mark_mutual_kill(GameState& state, std::uint64_t victim_slot, std::uint64_t killer_slot) {
    Player* victim = player(state, victim_slot);
    // When A kills B, end_fight stores on A a win over B with the current clock. If B's own shot
    // then kills A before the clock moves, A arrives here as a victim with exactly these marks. A
    // victim still in a fight has not won yet and is left to end_fight.
    if (!victim || victim->in_fight() || victim->fight_end_time != state.clock ||
        victim->last_opponent != killer_slot || victim->last_fight_result != fight_result_won) {
        return;
    }
    victim->last_fight_result = fight_result_draw;
    if (Player* killer = player(state, killer_slot)) killer->last_fight_result = fight_result_draw;
    // Searched from the newest event, so an older result of the same pair stays as it was. Without
    // a match only the players' own records change.
    for (GameEvent& event : std::views::reverse(state.events)) {
        auto* result = std::get_if<FightResult>(&event);
        if (!result) continue;
        // The event is told from the side whose fight was ended, so the pair can stand in either
        // order.
        const bool between = (result->a == victim_slot && result->b == killer_slot) ||
                             (result->a == killer_slot && result->b == victim_slot);
        if (between) {
            result->result = fight_result_draw;
            return;
        }
    }
}

}  // namespace

void apply_damage(GameState& state, std::uint64_t attacker_slot, std::uint64_t victim_slot, std::int32_t damage,
                  bool knife, const Console& console) {
    Player* victim = player(state, victim_slot);
    if (!victim || !victim->alive()) return;
    const GameRules rules = current_game_rules(state, console);

    // The hit goes on with zero damage: it can still open a fight and raises the attacker's hit
    // counters.
    if (victim->godmode) damage = 0;
    victim->health = clamped_i32(std::int64_t{victim->health} - damage);

    Player* attacker = player(state, attacker_slot);
    if (rules.fight_lock && attacker && !attacker->in_fight() && !victim->in_fight()) {
        const bool ranked = ranked_pair(state, console, *attacker, *victim);
        start_fight(*attacker, attacker_slot, *victim, victim_slot, ranked, knife);
    }
    // Comes after start_fight, which zeroes fight_damage; the other way round the opening hit's
    // damage would be lost from the fight.
    if (attacker) credit_attacker(*attacker, victim_slot, damage, knife, rules);

    // Comes last because end_fight copies the fight damage and shot counts into the result, and
    // this hit must be among them.
    if (victim->health < 1) kill_player(state, victim_slot, attacker_slot, knife, false);
}

void kill_player(GameState& state, std::uint64_t victim_slot, std::uint64_t killer_slot, bool knife, bool telefrag) {
    // At most one of these two calls has an effect: this one skips a victim that is still
    // fighting, and end_fight does nothing for one that is not.
    mark_mutual_kill(state, victim_slot, killer_slot);
    end_fight(state, victim_slot, fight_result_lost);
    Player* victim = player(state, victim_slot);
    if (!victim) return;
    victim->move.locked = true;
    // A mark left by an earlier corpse would make visit_breakable pass over the new one.
    victim->body_gone = false;
    victim->death_time = state.clock;
    victim->deaths += 1;
    // Killing oneself counts as a death without a frag, yet the event below is still recorded,
    // with the same slot on both sides.
    if (killer_slot != victim_slot) {
        if (Player* killer = player(state, killer_slot)) killer->frags += 1;
    }
    state.events.emplace_back(Frag{.killer = killer_slot, .victim = victim_slot, .knife = knife, .telefrag = telefrag});
}

}  // namespace varlo
