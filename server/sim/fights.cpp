/*
 * Answers whom the fight lock lets a player hit or see, and closes fights on both sides. A fight
 * is a pair of links, each player's `fight` holding the other's slot, and the lock checks read the
 * same links that end_fight clears. Ending one leaves a single event for the host and stores the
 * result and shot counts in each player.
 */
#include "server/sim/fights.hpp"

#include "server/sim/game_mode.hpp"
#include "world/vec.hpp"

namespace varlo {

namespace {

// Only a loss is turned round. A win passed in would give both sides a win, so a decided fight has
// to be ended from the loser's side.
std::uint8_t opponent_code(std::uint8_t code) { return code == fight_result_lost ? fight_result_won : code; }

// The counters wrap, so the difference does too.
ShotCounts shots_since(const ShotCounts& base, const Player& player) {
    return {player.lg_shots - base.shots, player.lg_hits - base.hits};
}

void close_fight(Player& fighter, std::uint8_t code, std::uint64_t other_slot, GameTime clock) {
    fighter.fight.reset();
    fighter.last_fight_stats = shots_since(fighter.fight_base, fighter);
    fighter.fights_ended += 1;
    fighter.last_fight_result = code;
    fighter.fight_end_time = clock;
    fighter.last_opponent = other_slot;
}

}  // namespace

bool ranked_pair(const GameState& state, const Console& console, const Player& a, const Player& b) {
    // NaN compares unequal to 0, so a value that is not a number leaves ranking on.
    const bool ranked_server = console[state.cvars.ranked].number != 0.0f;
    // Both ids are checked for presence before they are read; two players with the same id are not
    // ranked against each other.
    return a.competitive && b.competitive && a.steam_id && b.steam_id && *a.steam_id != *b.steam_id &&
           ranked_server && preset_allows_ranking(state);
}

void end_fight(GameState& state, std::uint64_t slot, std::uint8_t code) {
    Player* fighter = player(state, slot);
    if (!fighter || !fighter->fight) return;
    // Copied out because close_fight clears the link while the slot is still needed.
    const std::uint64_t opponent_slot = *fighter->fight;
    Player* opponent = player(state, opponent_slot);

    state.events.emplace_back(FightResult{
        .a_steam_id = fighter->steam_id,
        .b_steam_id = opponent ? opponent->steam_id : std::nullopt,
        .a = slot,
        .b = opponent_slot,
        .damage_a = fighter->fight_damage,
        .damage_b = opponent ? opponent->fight_damage : 0,
        .ranked = fighter->fight_ranked,
        .result = code,
    });

    close_fight(*fighter, code, opponent_slot, state.clock);
    // If the opponent's slot is empty, only this side is closed, and the event carries no id and
    // zero damage for the other.
    if (opponent) close_fight(*opponent, opponent_code(code), slot, state.clock);
    // Each side receives the other's counts, so both fights must be closed first; earlier,
    // last_fight_stats would still describe the previous fight.
    fighter->last_fight_opponent_stats = opponent ? opponent->last_fight_stats : ShotCounts{};
    if (opponent) opponent->last_fight_opponent_stats = fighter->last_fight_stats;
}

bool fight_lock_allows_hit(const GameState& state, std::uint64_t shooter_slot, std::uint64_t target_slot) {
    const Player* shooter = player(state, shooter_slot);
    if (shooter && shooter->in_fight()) return shooter->fight == target_slot;
    const Player* target = player(state, target_slot);
    return !target || !target->in_fight();
}

bool hidden_by_fight_lock(const GameRules& rules, const Player& viewer, const Player& other,
                          std::uint64_t other_slot) {
    return hidden_by_fight_lock(rules, viewer.move, viewer.fight, other.move, other_slot);
}

bool hidden_by_fight_lock(const GameRules& rules, const MoveState& viewer, std::optional<std::uint64_t> viewer_fight,
                          const MoveState& other, std::uint64_t other_slot) {
    // The comparison is strict: with a lock_hide_dist of 100, a third player 99 away is hidden and
    // one exactly 100 away is not. The opponent stays visible at any distance.
    return rules.fight_lock && viewer_fight && *viewer_fight != other_slot &&
           length(other.origin - viewer.origin) < rules.lock_hide_dist;
}

}  // namespace varlo
