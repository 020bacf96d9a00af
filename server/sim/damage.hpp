#pragma once

// Damage and death: apply_damage for one hit (fight opening, vampiric
// healing, death below 1 health) and kill_player for a death with its frag.
// Changes only the game state and its event list.

#include <cstdint>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// One damaging hit: lowers the victim's health (none in god mode), opens a
// fight when the fight lock is on and neither is fighting, credits and heals
// a vampiric attacker, and kills the victim below 1 health. A hit on an empty
// slot or a dead player does nothing.
void apply_damage(GameState& state, std::uint64_t attacker_slot, std::uint64_t victim_slot, std::int32_t damage,
                  bool knife, const Console& console);

// Kills the victim: ends its fight as lost (or marks a draw when it had just
// won against the killer at this very game time), locks it, counts the frag
// and records the Frag event.
void kill_player(GameState& state, std::uint64_t victim_slot, std::uint64_t killer_slot, bool knife, bool telefrag);

}  // namespace varlo
