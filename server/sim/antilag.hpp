#pragma once

// Antilag: a history of where every living player stood each tick, and the
// lightning-gun hit check against the positions a shooter saw, rewound by its
// lag up to the cap of the netmode in force. Entry points: record_antilag
// (each tick), antilag_hit_check (each shot); wall_limit and the position
// helpers serve both. Reads the world and the cvars through the game; never
// the clock (times come from the game clock) or the network.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// Positions are predicted along the velocity by each player's lag, but never
// further ahead than this.
inline constexpr std::uint32_t antilag_prediction_cap_us = 50000;

// Where every living player will be by the time its late commands catch up:
// its origin moved along its velocity by its own lag (capped), in slot order.
std::vector<AntilagPosition> predicted_positions(const std::vector<std::optional<Player>>& players);

// Appends this tick's predicted positions, forgetting the oldest entry
// beyond the history's limit.
void record_antilag(GameState& state);

// How far a beam from the eye along the unit direction gets before a wall,
// at most the range.
float wall_limit(const World& world, const Vec3& eye, const Vec3& direction, float range);

// The most a shot is rewound, from the cap cvar of the netmode in force
// (sv_maxunlag under "source", sv_antilag_maxms otherwise); a negative or
// non-numeric cap gives 0.
std::uint64_t antilag_cap_us(const GameState& state, const Console& console);

// The game time in µs a shot of the slot's player is judged at: its view
// time, kept between now minus the cap and now; now for a shooter without
// one.
std::uint64_t antilag_target_us(const GameState& state, std::uint64_t shooter_slot, const Console& console);

// The players' positions at the time, interpolated between the two recorded
// ticks around it; the present predicted positions when nothing is recorded.
std::vector<AntilagPosition> antilag_positions_at(const GameState& state, std::uint64_t target_us);

struct AntilagHit {
    std::uint64_t slot = 0;
    float distance = 0;  // from the eye along the ray

    friend bool operator==(const AntilagHit&, const AntilagHit&) = default;
};

// The nearest player that the ray from the eye along the unit direction meets
// within the range and before a wall, judged against the players as the
// shooter saw them. The margin widens every player cylinder on all sides.
// The shooter is never a target; under the fight lock only those the shooter
// may fight are.
std::optional<AntilagHit> antilag_hit_check(const GameState& state, std::uint64_t shooter_slot, const Vec3& eye,
                                            const Vec3& direction, float range, float margin,
                                            const Console& console);

// The same for a ray already cut at its wall: `limit` is wall_limit(world,
// eye, direction, range), for a caller that needs it again.
std::optional<AntilagHit> antilag_hit_before(const GameState& state, std::uint64_t shooter_slot, const Vec3& eye,
                                             const Vec3& direction, float limit, float margin,
                                             const Console& console);

}  // namespace varlo
