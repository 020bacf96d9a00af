#pragma once

// Fights and the fight lock: whether a pair's fight counts for ranking
// (ranked_pair), ending a fight with its result event (end_fight), and what
// the lock lets a fighter hit (fight_lock_allows_hit) or hides from it
// (hidden_by_fight_lock). Changes only the game state.

#include <cstdint>

#include "common/console.hpp"
#include "game/game_rules.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// Whether a fight between the two players would count for ranking: both
// competitive and signed in with different ids, a ranked server (a value of
// sv_ranked that is not a number counts as on) and a mode that allows it.
bool ranked_pair(const GameState& state, const Console& console, const Player& a, const Player& b);

// Ends the running fight of the player in the slot, if any, with the result
// code from its side (the opponent's is "won" when this one "lost", else the
// same), and records the FightResult event.
void end_fight(GameState& state, std::uint64_t slot, std::uint8_t code);

// Under the fight lock, whether a shot may touch what belongs to the target
// slot (the player or its body): a fighter reaches only its opponent, anyone
// else only slots that are empty or not fighting.
bool fight_lock_allows_hit(const GameState& state, std::uint64_t shooter_slot, std::uint64_t target_slot);

// Whether the fight lock hides `other` (in `other_slot`) from `viewer`: the
// viewer is locked in a fight and `other` is a third player close to it.
// Decided by distance alone, every tick.
bool hidden_by_fight_lock(const GameRules& rules, const Player& viewer, const Player& other,
                          std::uint64_t other_slot);

// The same from the two players' movement states and the viewer's opponent.
bool hidden_by_fight_lock(const GameRules& rules, const MoveState& viewer, std::optional<std::uint64_t> viewer_fight,
                          const MoveState& other, std::uint64_t other_slot);

}  // namespace varlo
