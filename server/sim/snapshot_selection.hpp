#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "common/console.hpp"
#include "game/game_rules.hpp"
#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// Where a snapshot is seen from: a player (the client's own, or the one it
// follows as a spectator), or a free spectator camera.
struct PlayerViewpoint {
    std::uint64_t slot = 0;
};
struct CameraViewpoint {
    MoveState camera;
};
using Viewpoint = std::variant<PlayerViewpoint, CameraViewpoint>;

// What one client's snapshot carries of the other players.
struct SnapshotSelection {
    std::vector<std::uint64_t> players;  // slots whose entity goes in, increasing
    std::vector<SnapshotItem> items;     // health and accuracy of players hidden by the fight lock

    friend bool operator==(const SnapshotSelection&, const SnapshotSelection&) = default;
};

// How often the fight-lock lists are rebuilt, in ticks (every 100 ms at 250
// ticks per second).
inline constexpr std::uint64_t fight_lock_list_interval = 25;

// Whether lists kept per slot and rebuilt every `fight_lock_list_interval`
// ticks are due again, now that a run of ticks ended at `tick`: when the run
// reached a multiple of the interval (a pass may run several ticks and step
// over one), or, without an earlier run or after the count went back, when
// `tick` itself is one.
bool list_rebuild_due(std::optional<std::uint64_t> last_tick, std::uint64_t tick);

// Whether the fight lock hides `other` (in `other_slot`) from `viewer`: the
// viewer is locked in a fight and `other` is a third player close to it.
// Decided by distance alone, every tick.
bool hidden_by_fight_lock(const GameRules& rules, const Player& viewer, const Player& other,
                          std::uint64_t other_slot);

// Whether the player's collision box may be seen from `view_point`.
bool player_box_in_pvs(const World& world, const Vec3& view_point, const MoveState& target);

// A player's health (clamped to 0 ... 32767) and accuracy as a snapshot item.
SnapshotItem snapshot_item(std::uint64_t slot, const Player& player);

// The players whose entity goes into the snapshot of the client in
// `client_slot` (never the client itself), increasing. Seen from a player,
// that player is always included, every other one unless the fight lock hides
// it from the viewer and then when its box may be seen from the viewer's eye;
// from a camera, every player whose box may be seen from the camera's eye. A
// player viewpoint whose slot holds no player sees nothing. Slots that do not
// fit a snapshot's slot byte are left out.
std::vector<std::uint64_t> select_players(const GameState& state, std::uint64_t client_slot,
                                          const Viewpoint& viewpoint, const GameRules& rules);

// Chooses the players of each client's snapshot. Owns the fight-lock lists:
// per connection slot, the players hidden from its player that it can see,
// which reach it as substitute records. Finding them takes line-of-sight
// tests, so they are rebuilt only every 25 ticks and kept in between.
class SnapshotSelector {
public:
    // Call after each run of ticks, before selecting. Sizes the lists to the
    // connection slots (new slots start empty) and rebuilds them when a
    // multiple of 25 ticks was reached since the last call.
    void update(const GameState& state, std::size_t connection_slots, const Console& console);

    // The selection for the client in `client_slot` (never included itself)
    // seen from the viewpoint. A player viewpoint whose slot holds no player
    // sees nothing: the caller falls back to a camera.
    SnapshotSelection select(const GameState& state, std::uint64_t client_slot, const Viewpoint& viewpoint,
                             const Console& console) const;

    // By connection slot.
    const std::vector<std::vector<std::uint64_t>>& fight_lock_lists() const { return lists_; }

private:
    void rebuild(const GameState& state, const GameRules& rules);

    std::vector<std::vector<std::uint64_t>> lists_;
    std::optional<std::uint64_t> last_tick_;
};

}  // namespace varlo
