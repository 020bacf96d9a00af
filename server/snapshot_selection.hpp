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
#include "server/game_state.hpp"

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

// Whether the fight lock hides `other` (in `other_slot`) from `viewer`: the
// viewer is locked in a fight and `other` is a third player close to it.
// Decided by distance alone, every tick.
bool hidden_by_fight_lock(const GameRules& rules, const Player& viewer, const Player& other,
                          std::uint64_t other_slot);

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
