/*
 * Chooses where players appear and puts them there. Both respawn functions pick a point first and
 * then go through spawn_player, which resets the player and kills whoever stands in the way.
 * players_at_spawn serves both ends: it filters the free points and names the victims. Random
 * choices draw from the game state's own generator, so the number and order of draws are part of
 * the game's course. Loading a checkpoint bypasses all this and replaces the movement state alone.
 */
#include "server/sim/spawns.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>

#include <fmt/format.h>

#include "game/game_rules.hpp"
#include "server/sim/damage.hpp"
#include "server/sim/fights.hpp"
#include "server/sim/cvar_records.hpp"

namespace varlo {

namespace {

// How the fallback position climbs out of a floor that covers the origin.
constexpr float fallback_raise_step = 8.0f;
constexpr float fallback_raise_limit = 8192.0f;

// Strict on all three axes: with the point at x = 100, a player at x = 129 occupies it and one at
// x = 130 does not.
bool stands_on(const Vec3& origin, const Spawn& spawn) {
    return std::fabs(origin.x - spawn.origin.x) < spawn_occupancy_half_width &&
           std::fabs(origin.y - spawn.origin.y) < spawn_occupancy_half_width &&
           std::fabs(origin.z - spawn.origin.z) < spawn_occupancy_half_height;
}

float squared_distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return dot(d, d);
}

// A fresh movement state at the origin; only the teleport counter and noclip
// carry over from the old one.
MoveState placed_move_state(const MoveState& old, const Vec3& origin) {
    MoveState placed;
    placed.origin = origin;
    // The counter is one byte, and the cast wraps 255 round to 0.
    placed.teleport_count = static_cast<std::uint8_t>(old.teleport_count + 1);
    placed.noclip = old.noclip;
    return placed;
}

}  // namespace

std::vector<std::uint64_t> players_at_spawn(const GameState& state, const Spawn& spawn,
                                            std::uint64_t excluded_slot) {
    std::vector<std::uint64_t> slots;
    for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
        const Player* standing = player(state, slot);
        if (slot == excluded_slot || !standing || !standing->alive()) continue;
        if (stands_on(standing->move.origin, spawn)) slots.push_back(slot);
    }
    return slots;
}

std::vector<Spawn> free_spawn_points(const GameState& state, std::uint64_t slot) {
    std::vector<Spawn> free;
    for (const Spawn& spawn : state.world.spawns) {
        if (players_at_spawn(state, spawn, slot).empty()) free.push_back(spawn);
    }
    // With every point taken, all are offered, and spawn_player then kills whoever stands on the
    // chosen one.
    if (free.empty()) return state.world.spawns;
    return free;
}

Spawn fallback_spawn(const World& world) {
    for (float z = 0; z <= fallback_raise_limit; z += fallback_raise_step) {
        const Vec3 origin{0, 0, z};
        // Start and end are the same, so the trace only asks whether the box is stuck there.
        // Heights 0, 8, 16 up to 8192 are tried and the first clear one wins; if none is, a
        // default Spawn is returned.
        if (!world.trace(origin, origin, player_mins, player_maxs_standing).start_solid) return {.origin = origin};
    }
    return {};
}

std::optional<std::string> missing_spawns_line(const World& world) {
    if (!world.spawns.empty()) return std::nullopt;
    return fmt::format("map {} has no spawn points; players are placed at its origin", world.name);
}

Spawn pick_spawn_point(GameState& state, std::uint64_t slot) {
    const std::vector<Spawn> free = free_spawn_points(state, slot);
    // Returns before the draw, so a map without spawn points leaves the generator untouched and
    // the modulo below never divides by zero.
    if (free.empty()) return fallback_spawn(state.world);
    const std::uint64_t r = next_random(state);
    return free[r % free.size()];
}

std::optional<Spawn> spawn_player(GameState& state, std::uint64_t slot, const Spawn& spawn,
                                  const Console& console) {
    Player* placed = player(state, slot);
    if (!placed) return std::nullopt;
    // The corpse has to be recorded before the movement state and death time are overwritten
    // below, since it takes its position and time from them.
    if (placed->death_time && !placed->body_gone) {
        state.bodies.push_back({.death_time = *placed->death_time, .slot = slot, .position = placed->move.origin});
    }
    placed->body_gone = false;
    placed->move = placed_move_state(placed->move, spawn.origin);
    placed->health = current_game_rules(state, console).max_health;
    placed->reload_ms = 0;
    placed->death_time.reset();

    end_fight(state, slot, fight_result_lost);
    // The victims are collected before the first kill, and the slot itself is excluded because it
    // now stands on the point too.
    for (const std::uint64_t victim : players_at_spawn(state, spawn, slot)) {
        kill_player(state, victim, slot, false, true);
    }
    return spawn;
}

void respawn_player(GameState& state, std::uint64_t slot, const Console& console) {
    const Player* dead = player(state, slot);
    if (!dead) return;
    // Copied now, because spawn_player replaces the position the distances are measured from.
    const Vec3 from = dead->move.origin;

    std::vector<Spawn> free = free_spawn_points(state, slot);
    std::ranges::stable_sort(free, [&](const Spawn& a, const Spawn& b) {
        // Farthest first. strong_order ranks even NaN distances consistently, which the sort
        // needs, and the stable sort leaves equal distances in map order.
        return std::strong_order(squared_distance(a.origin, from), squared_distance(b.origin, from)) > 0;
    });
    Spawn chosen = fallback_spawn(state.world);
    if (!free.empty()) {
        const std::uint64_t r = next_random(state);
        // Five free points give 5 / 2 = 2, so one of the two farthest is taken. A single point
        // gives 0, which max raises to 1 to keep the modulo valid.
        chosen = free[r % std::max<std::size_t>(free.size() / 2, 1)];
    }

    if (const std::optional<Spawn> placed = spawn_player(state, slot, chosen, console)) {
        state.events.emplace_back(Respawn{.spawn = *placed, .slot = slot});
    }
}

std::optional<Spawn> respawn_at_random(GameState& state, std::uint64_t slot, const Console& console) {
    const Spawn spawn = pick_spawn_point(state, slot);
    return spawn_player(state, slot, spawn, console);
}

std::optional<CheckpointView> load_checkpoint(GameState& state, std::uint64_t slot) {
    Player* loading = player(state, slot);
    if (!loading || !loading->alive() || !loading->checkpoint) return std::nullopt;
    const Checkpoint& saved = *loading->checkpoint;
    MoveState restored = saved.state;
    // Counts on from the live counter, not the saved one: saved at 3 and now at 7, it becomes 8.
    // Repeated loads thus keep changing it.
    restored.teleport_count = static_cast<std::uint8_t>(loading->move.teleport_count + 1);
    restored.noclip = loading->move.noclip;
    loading->move = restored;
    return CheckpointView{.yaw = saved.yaw, .pitch = saved.pitch};
}

}  // namespace varlo
