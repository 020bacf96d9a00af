#pragma once

// Spawn points and placing players: which points are free, the choice of
// one (pick_spawn_point, from the game's random generator), spawning and
// respawning, the fallback for a map without spawn points, and practice
// checkpoints. Changes only the game state and its events.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// A living player stands on a spawn point when its origin lies within this
// box around the spawn point's origin (strictly inside).
inline constexpr float spawn_occupancy_half_width = 30.0f;
inline constexpr float spawn_occupancy_half_height = 56.0f;

// The living players standing on the spawn point, other than the excluded
// slot, in slot order.
std::vector<std::uint64_t> players_at_spawn(const GameState& state, const Spawn& spawn,
                                            std::uint64_t excluded_slot);

// The world's spawn points (map order) on which nobody but the slot's own
// player stands; all of them when every one is taken. Empty only for a world
// without spawn points.
std::vector<Spawn> free_spawn_points(const GameState& state, std::uint64_t slot);

// Where players go on a map without spawn points: the map's origin, raised in
// steps until a standing player's box there is clear of the brushes.
Spawn fallback_spawn(const World& world);

// The line the server prints once when it loads a map without spawn points;
// none for a map that has some.
std::optional<std::string> missing_spawns_line(const World& world);

// A random free spawn point (the fallback on a map without any).
Spawn pick_spawn_point(GameState& state, std::uint64_t slot);

// Places the slot's player at the spawn point: its intact corpse becomes a
// body record, it comes back alive at full health with a fresh movement state
// (noclip kept), loses a running fight and telefrags whoever stands there.
// None when the slot holds no player, else the spawn point.
std::optional<Spawn> spawn_player(GameState& state, std::uint64_t slot, const Spawn& spawn,
                                  const Console& console);

// Places the slot's player at a random one of the farther half of the free
// spawn points, seen from where it lies, and records a Respawn event.
void respawn_player(GameState& state, std::uint64_t slot, const Console& console);

// pick_spawn_point, then spawn_player.
std::optional<Spawn> respawn_at_random(GameState& state, std::uint64_t slot, const Console& console);

// The view angles a checkpoint load sends to the client.
struct CheckpointView {
    float yaw = 0;
    float pitch = 0;

    friend bool operator==(const CheckpointView&, const CheckpointView&) = default;
};

// Puts a living player back at its saved position (the checkpoint stays for
// later loads); the teleport counter still rises and noclip stays as it is.
// None without a living player or a checkpoint.
std::optional<CheckpointView> load_checkpoint(GameState& state, std::uint64_t slot);

}  // namespace varlo
