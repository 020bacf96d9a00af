#pragma once

// The weapons of a living player's command: use_weapon cycles and fires the
// lightning gun or the knife, knife_attack resolves a slash or stab,
// strikes_from_behind decides a back hit. Changes only the game state.

#include <cstdint>
#include <optional>

#include "common/console.hpp"
#include "game/move_records.hpp"
#include "server/sim/antilag.hpp"
#include "server/sim/game_state.hpp"
#include "world/vec.hpp"

namespace varlo {

// A knife that only just misses the body still hits within this margin.
inline constexpr float knife_near_miss_margin = 16.0f;
// The target faces away from the attacker when its view and the direction
// from attacker to target agree by more than this (a cosine).
inline constexpr float knife_back_cosine = 0.475f;

// Whether the attacker, standing at its origin, strikes the target from
// behind: the target's view (its yaw, degrees) points horizontally along the
// line from attacker to target. Two players at the same spot are face to
// face.
bool strikes_from_behind(const Vec3& attacker_origin, const Vec3& target_origin, float target_yaw);

// The weapon part of one command of a living player, after it moved: the
// weapon cycles by the command's duration, and fires when it has cycled, the
// trigger is pulled and no weapon switch is running.
void use_weapon(GameState& state, std::uint64_t slot, const UserCmd& command, const Console& console);

// Where one lightning-gun beam stops: the player it hits before its wall,
// and the limit to hand lg_hit_bodies as the beam's wall.
struct LgBeam {
    std::optional<AntilagHit> hit;
    float wall = 0;
};

// The beam from the eye along the unit direction: the same hit as
// antilag_hit_before with the wall_limit of the range, and bodies met as
// with that wall. The wall is traced only when a player or a breakable body
// lies along the whole range: when none does, none lies before the wall
// either, and the range stands in for it.
LgBeam lg_beam(GameState& state, std::uint64_t slot, const Vec3& eye, const Vec3& direction, float range,
               const Console& console);

// One knife attack: a stab with only the second button down, else a slash
// (stronger as a follow-up of a recent slash); stronger from behind, none
// between two players of a ranked pair.
void knife_attack(GameState& state, std::uint64_t slot, const UserCmd& command, const Console& console);

}  // namespace varlo
