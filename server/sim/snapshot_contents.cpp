/*
 * Decides what a client's snapshot tells about the players and converts their records to the
 * narrow wire types. pass_pvs works out eyes and boxes once for a given state, and
 * select_players_into uses them to choose which slots a viewpoint may see. snapshot_item and
 * entity_state then describe a player to others, while fill_viewer_header writes the figures of
 * the viewer's own record. The PVS data has to come from the same state as the selection, or
 * visibility is judged from old positions.
 */
#include "server/sim/snapshot_contents.hpp"

#include <algorithm>
#include <limits>

#include "game/eye.hpp"
#include "server/sim/fights.hpp"
#include "world/pvs.hpp"

namespace varlo {
namespace {

// Entity and item slots are one byte on the wire.
constexpr std::uint64_t max_wire_slot = std::numeric_limits<std::uint8_t>::max();

// Reduces a movement input to its direction: 100 becomes 1, -40 becomes -1.
constexpr std::int8_t sign_of(std::int8_t value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

constexpr std::uint8_t weapon_ready = 0;
constexpr std::uint8_t weapon_putting_away = 1;
constexpr std::uint8_t weapon_raising = 2;
constexpr std::uint8_t knife_weapon = 1;

}  // namespace

std::uint8_t weapon_state_of(const MoveState& move) {
    // Dropping is tested first, so a weapon being put away reports that even while its timer runs.
    if (move.dropping) return weapon_putting_away;
    return move.weapon_timer > 0 ? weapon_raising : weapon_ready;
}

PassPvs pass_pvs(const GameState& state) {
    PassPvs pvs;
    // At most 256 slots, 0 to 255, are prepared. Both vectors are indexed by slot, and empty slots
    // keep their default entries.
    const std::size_t slots = std::min<std::size_t>(state.players.size(), max_wire_slot + 1);
    pvs.eyes.resize(slots);
    pvs.boxes.resize(slots);
    for (std::uint64_t slot = 0; slot < slots; ++slot) {
        const Player* each = player(state, slot);
        if (each == nullptr) continue;
        const MoveState& move = each->move;
        pvs.eyes[slot] = pvs_viewer_of_place(state.world, slot, eye_position(move));
        pvs.boxes[slot] =
            pvs_box_of_place(state.world, slot, move.origin + player_mins, move.origin + player_maxs(move.crouched));
    }
    return pvs;
}

std::vector<std::uint64_t> select_players(const GameState& state, std::uint64_t client_slot,
                                          const Viewpoint& viewpoint, const GameRules& rules, const PassPvs& pvs) {
    std::vector<std::uint64_t> selected;
    select_players_into(selected, state, client_slot, viewpoint, rules, pvs);
    return selected;
}

void select_players_into(std::vector<std::uint64_t>& selected, const GameState& state, std::uint64_t client_slot,
                         const Viewpoint& viewpoint, const GameRules& rules, const PassPvs& pvs) {
    // Clearing keeps the vector's capacity, so a caller can reuse one list for many clients.
    selected.clear();
    const auto* camera = std::get_if<CameraViewpoint>(&viewpoint);
    // With a camera the 0 is only a filler: every use of viewer_slot below is guarded by the
    // camera or viewer test.
    const std::uint64_t viewer_slot = camera ? 0 : std::get<PlayerViewpoint>(viewpoint).slot;
    const Player* viewer = camera ? nullptr : player(state, viewer_slot);
    // A viewpoint on an empty slot selects nobody.
    if (!camera && viewer == nullptr) return;
    // A free camera's walk is remembered apart from the players' own.
    const PvsViewer view = camera == nullptr && viewer_slot < pvs.eyes.size() && pvs.eyes[viewer_slot]
                               ? *pvs.eyes[viewer_slot]
                               : pvs_viewer_of_place(state.world, max_wire_slot + 1 + client_slot,
                                                     eye_position(camera ? camera->camera : viewer->move));
    for (std::uint64_t slot = 0; slot < state.players.size() && slot <= max_wire_slot; ++slot) {
        const Player* other = player(state, slot);
        // The client's own slot is left out even when it watches someone else.
        if (other == nullptr || slot == client_slot) continue;
        // Runs only when called, so players already ruled out by the fight lock cost no visibility
        // test. Slots past the prepared boxes are tested directly from their current positions.
        const auto in_pvs = [&] {
            if (slot < pvs.boxes.size()) return pvs_sees(state.world, view, pvs.boxes[slot]);
            return box_in_pvs(state.world, eye_position(camera ? camera->camera : viewer->move),
                              other->move.origin + player_mins, other->move.origin + player_maxs(other->move.crouched));
        };
        bool included = false;
        // A free camera has no viewer record, so visibility alone decides and the fight lock does
        // not apply.
        if (viewer == nullptr) {
            included = in_pvs();
        } else {
            // The watched player is included without any test. If client 5 watches slot 2, slot 2
            // is always listed, slot 5 never, and the others must pass both the fight lock and the
            // PVS.
            included = slot == viewer_slot || (!hidden_by_fight_lock(rules, *viewer, *other, slot) && in_pvs());
        }
        if (included) selected.push_back(slot);
    }
}

std::vector<std::uint64_t> select_players(const GameState& state, std::uint64_t client_slot,
                                          const Viewpoint& viewpoint, const GameRules& rules) {
    // Prepares every slot for this one selection; for several clients of the same state, build the
    // PassPvs once and call the other overload.
    return select_players(state, client_slot, viewpoint, rules, pass_pvs(state));
}

bool player_box_in_pvs(const World& world, const Vec3& view_point, const MoveState& target) {
    return box_in_pvs(world, view_point, target.origin + player_mins, target.origin + player_maxs(target.crouched));
}

SnapshotItem snapshot_item(std::uint64_t slot, const Player& player) {
    return SnapshotItem{
        .slot = static_cast<std::uint8_t>(slot),
        .health = static_cast<std::int16_t>(std::clamp<std::int32_t>(player.health, 0, 32767)),
        .accuracy = lg_accuracy(player),
    };
}

EntityState entity_state(std::uint8_t slot, const Player& player) {
    const MoveState& move = player.move;
    const bool knife = move.weapon == knife_weapon;
    return EntityState{
        .slot = slot,
        .origin = move.origin,
        .velocity = move.velocity,
        .yaw = player.last_cmd.yaw,
        .pitch = player.last_cmd.pitch,
        .crouched = move.crouched,
        .on_ground = move.on_ground,
        .firing = player.alive() && player.last_cmd.attack && !knife && !move.dropping && move.weapon_timer <= 0,
        .in_fight = player.in_fight(),
        .dead = player.death_time.has_value(),
        .move_forward = sign_of(player.last_cmd.forward),
        .move_side = sign_of(player.last_cmd.side),
        .knife = knife,
        .weapon_state = weapon_state_of(move),
        .last_knife_stab = player.last_knife_stab,
        .knife_attacks = player.knife_attacks,
        .lag_us = player.lag_us,
    };
}

std::optional<std::uint8_t> shot_accuracy(const ShotCounts& counts) {
    if (counts.shots == 0) return std::nullopt;
    // The minimum keeps the result at 100 or below, so it fits the byte, and 64 bits keep the
    // multiplication by 100 from overflowing. 7 hits in 9 shots give 77.
    const std::uint64_t hits = std::min(counts.hits, counts.shots);
    return static_cast<std::uint8_t>(hits * 100 / counts.shots);
}

ShotCounts fight_shot_counts(const Player& player) {
    // Outside a fight the stored figures of the last one are used. During one, the difference from
    // fight_base holds across a wrap: a base of 4 294 967 290 and a counter of 4 give 10 shots.
    if (!player.in_fight()) return player.last_fight_stats;
    // The counters wrap, so the differences do too.
    return {player.lg_shots - player.fight_base.shots, player.lg_hits - player.fight_base.hits};
}

std::optional<std::uint8_t> snapshot_slot(std::optional<std::uint64_t> slot) {
    // The highest slot passed on is 254; 255 and above become none, as does a missing slot.
    if (!slot || *slot >= std::numeric_limits<std::uint8_t>::max()) return std::nullopt;
    return static_cast<std::uint8_t>(*slot);
}

void fill_viewer_header(Snapshot& snapshot, const GameState& state, const Player& viewer) {
    snapshot.health = static_cast<std::int16_t>(std::clamp<std::int32_t>(viewer.health, -32768, 32767));
    // Keeps the low 16 bits of the counter, so 40 000 hits are stored as -25 536.
    snapshot.hits = static_cast<std::int16_t>(static_cast<std::uint16_t>(viewer.hits));
    snapshot.opponent = snapshot_slot(viewer.fight);
    snapshot.damage_dealt = viewer.damage_dealt;
    snapshot.last_hit = snapshot_slot(viewer.last_hit);
    snapshot.knife_attacks = viewer.knife_attacks;
    snapshot.lg_accuracy = lg_accuracy(viewer);
    snapshot.fight_accuracy = shot_accuracy(fight_shot_counts(viewer));
    if (viewer.in_fight()) {
        // During a fight the opponent's accuracy comes from its live record and is none if its
        // slot is empty. Afterwards it comes from the viewer's own stored copy, so it outlasts the
        // opponent leaving.
        const Player* opponent = player(state, *viewer.fight);
        snapshot.opponent_accuracy = opponent ? shot_accuracy(fight_shot_counts(*opponent)) : std::nullopt;
    } else {
        snapshot.opponent_accuracy = shot_accuracy(viewer.last_fight_opponent_stats);
    }
    snapshot.fights_ended = viewer.fights_ended;
    snapshot.fight_result = viewer.last_fight_result;
    // The ranked flag counts only together with a running fight, so a value left from an earlier
    // one does not show.
    snapshot.fight_ranked = viewer.in_fight() && viewer.fight_ranked;
}

}  // namespace varlo
