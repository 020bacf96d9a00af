#pragma once

// What a client's snapshot carries: which players it shows from a viewpoint
// (select_players, culled by the fight lock and by the potentially visible
// set, found once per pass by pass_pvs), each one's entity (entity_state),
// the health and accuracy items (snapshot_item) and the viewer's header
// values (fill_viewer_header). Reads the game only; the host assembles and
// sends the snapshots.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "game/game_rules.hpp"
#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/player.hpp"
#include "world/pvs.hpp"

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

// Where each player's eye and collision box stand in the map's visibility
// data, by slot up to the last slot a snapshot can carry: found once per pass
// from the state the pass selects from, so that each client's selection only
// looks up rows.
struct PassPvs {
    std::vector<std::optional<PvsViewer>> eyes;  // none for an empty slot
    std::vector<PvsBox> boxes;
};

PassPvs pass_pvs(const GameState& state);

// The players whose entity goes into the snapshot of the client in
// `client_slot` (never the client itself), increasing. Seen from a player,
// that player is always included, every other one unless the fight lock hides
// it from the viewer and then when its box may be seen from the viewer's eye;
// from a camera, every player whose box may be seen from the camera's eye. A
// player viewpoint whose slot holds no player sees nothing. Slots that do not
// fit a snapshot's slot byte are left out.
std::vector<std::uint64_t> select_players(const GameState& state, std::uint64_t client_slot,
                                          const Viewpoint& viewpoint, const GameRules& rules, const PassPvs& pvs);

// The same into `selected` (its slots replaced), keeping its storage.
void select_players_into(std::vector<std::uint64_t>& selected, const GameState& state, std::uint64_t client_slot,
                         const Viewpoint& viewpoint, const GameRules& rules, const PassPvs& pvs);

// The same for a single selection, finding the pass's visibility data itself.
std::vector<std::uint64_t> select_players(const GameState& state, std::uint64_t client_slot,
                                          const Viewpoint& viewpoint, const GameRules& rules);

// Whether the player's collision box may be seen from `view_point`.
bool player_box_in_pvs(const World& world, const Vec3& view_point, const MoveState& target);

// A player's health (clamped to 0 ... 32767) and accuracy as a snapshot item.
SnapshotItem snapshot_item(std::uint64_t slot, const Player& player);

// How other clients see the player in `slot`: its movement, view angles of
// its last command, the signs of that command's moves, its weapon and what
// the weapon is doing, its fight and life flags, its knife counters and lag.
EntityState entity_state(std::uint8_t slot, const Player& player);

// What a movement state's weapon is doing as a record tells it: 1 while it
// is being put away, 2 while the weapon timer still runs, else 0.
std::uint8_t weapon_state_of(const MoveState& move);

// min(hits, shots) x 100 / shots, rounded down; none without shots.
std::optional<std::uint8_t> shot_accuracy(const ShotCounts& counts);

// The player's lightning-gun shots and hits in its running fight, or in its
// last one when it is not fighting.
ShotCounts fight_shot_counts(const Player& player);

// A slot in a snapshot's one-byte field where 255 means none: none also for
// a slot the byte cannot hold.
std::optional<std::uint8_t> snapshot_slot(std::optional<std::uint64_t> slot);

// Fills the snapshot's header values after the acknowledged command from
// the record of the player it is seen from (its own, or the followed one);
// the opponent's accuracy reads the opponent's record in the game.
void fill_viewer_header(Snapshot& snapshot, const GameState& state, const Player& viewer);

}  // namespace varlo
