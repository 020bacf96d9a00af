#pragma once

// Corpses and body records under the lightning gun: lg_hit_bodies destroys
// the breakable ones a beam meets and tells the host which went. Works on
// the game state alone; no clock but the game's, no network.

#include <cstdint>
#include <optional>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// A corpse or body record can be destroyed from this age of its death on...
inline constexpr GameTime body_breakable_from{.seconds = 0, .nanoseconds = 500'000'000};
// ...until this age, when body records are dropped.
inline constexpr GameTime body_lifetime{.seconds = 6, .nanoseconds = 500'000'000};

// The lightning-gun beam from the eye along the unit direction against the
// corpses and body records: first drops the records that are too old, then
// destroys every breakable one the beam meets before a wall, the range or the
// player it hit (the hit distance counts only when a player was hit). Under
// the fight lock a fighter only destroys its opponent's. Destroyed corpses
// are marked gone, and each destroyed one is told to the host. A caller that
// has found the beam's wall_limit already passes it as `wall`.
void lg_hit_bodies(GameState& state, std::uint64_t shooter_slot, const Vec3& eye, const Vec3& direction,
                   bool player_hit, float hit_distance, float range, const Console& console,
                   std::optional<float> wall = std::nullopt);

// Whether the beam from the eye along the unit direction meets any
// breakable corpse or body record within the range, walls and the fight
// lock aside: when it meets none, lg_hit_bodies destroys none.
bool beam_meets_a_body(const GameState& state, const Vec3& eye, const Vec3& direction, float range);

}  // namespace varlo
