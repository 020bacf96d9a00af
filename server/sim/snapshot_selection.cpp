/*
 * Builds each client's view of the other players: the entities it gets and the health items that
 * stand in for players the fight lock hides. Call update after a run of ticks and before select.
 * It refreshes lists_ when due, and select only reads them. The entities are chosen anew in each
 * select call, while the items come from the lists of the last rebuild.
 */
#include "server/sim/snapshot_selection.hpp"

#include <algorithm>
#include <limits>

#include "game/eye.hpp"
#include "server/sim/visibility.hpp"
#include "world/pvs.hpp"

namespace varlo {
namespace {

// Entity and item slots are one byte on the wire.
constexpr std::uint64_t max_wire_slot = std::numeric_limits<std::uint8_t>::max();

}  // namespace

// Compares whole intervals, so a stepped-over multiple still counts: from tick 24 to 26 the
// quotient goes from 0 to 1 and the lists are due, from 26 to 49 it stays 1. A second call at the
// same tick is not due.
bool list_rebuild_due(std::optional<std::uint64_t> last_tick, std::uint64_t tick) {
    if (!last_tick || tick < *last_tick) return tick % fight_lock_list_interval == 0;
    return tick / fight_lock_list_interval > *last_tick / fight_lock_list_interval;
}

bool player_box_in_pvs(const World& world, const Vec3& view_point, const MoveState& target) {
    // The top of the box follows the crouch, so a crouched target can be hidden where a standing
    // one is not.
    return box_in_pvs(world, view_point, target.origin + player_mins, target.origin + player_maxs(target.crouched));
}

SnapshotItem snapshot_item(std::uint64_t slot, const Player& player) {
    // Health is clamped before the cast so that it fits 16 bits: -40 goes out as 0. The slot cast
    // keeps only the low byte, so callers must pass at most 255.
    return SnapshotItem{
        .slot = static_cast<std::uint8_t>(slot),
        .health = static_cast<std::int16_t>(std::clamp<std::int32_t>(player.health, 0, 32767)),
        .accuracy = lg_accuracy(player),
    };
}

std::vector<std::uint64_t> select_players(const GameState& state, std::uint64_t client_slot,
                                          const Viewpoint& viewpoint, const GameRules& rules) {
    std::vector<std::uint64_t> selected;
    const auto* camera = std::get_if<CameraViewpoint>(&viewpoint);
    // The 0 for a camera is a filler: viewer is then null and the loop takes the branch that does
    // not read it.
    const std::uint64_t viewer_slot = camera ? 0 : std::get<PlayerViewpoint>(viewpoint).slot;
    const Player* viewer = camera ? nullptr : player(state, viewer_slot);
    if (!camera && viewer == nullptr) return selected;
    const Vec3 view_point = eye_position(camera ? camera->camera : viewer->move);
    for (std::uint64_t slot = 0; slot < state.players.size() && slot <= max_wire_slot; ++slot) {
        const Player* other = player(state, slot);
        // This skip comes before the viewer's own inclusion, so a client seeing from its own
        // player does not get itself, while a followed player is still sent.
        if (other == nullptr || slot == client_slot) continue;
        bool included = false;
        if (viewer == nullptr) {
            included = player_box_in_pvs(state.world, view_point, other->move);
        } else {
            included = slot == viewer_slot || (!hidden_by_fight_lock(rules, *viewer, *other, slot) &&
                                               player_box_in_pvs(state.world, view_point, other->move));
        }
        if (included) selected.push_back(slot);
    }
    return selected;
}

bool hidden_by_fight_lock(const GameRules& rules, const Player& viewer, const Player& other,
                          std::uint64_t other_slot) {
    // in_fight() must be tested before the opponent's slot is read. With the viewer fighting slot
    // 5, slot 5 stays visible and slot 7 is hidden when nearer than lock_hide_dist; at exactly
    // that distance it is shown.
    return rules.fight_lock && viewer.in_fight() && *viewer.fight != other_slot &&
           length(other.move.origin - viewer.move.origin) < rules.lock_hide_dist;
}

void SnapshotSelector::update(const GameState& state, std::size_t connection_slots, const Console& console) {
    lists_.resize(connection_slots);
    const bool due = list_rebuild_due(last_tick_, state.tick_count);
    // Stored on every call, due or not, but only after the due test has used the old value.
    last_tick_ = state.tick_count;
    if (due) rebuild(state, game_rules_from_cvars(state.cvars.rules, console));
}

void SnapshotSelector::rebuild(const GameState& state, const GameRules& rules) {
    const std::vector<std::uint64_t> slots = occupied_player_slots(state);
    for (std::uint64_t a = 0; a < lists_.size(); ++a) {
        std::vector<std::uint64_t>& list = lists_[a];
        // Cleared before the checks below, so a slot whose player left or stopped fighting ends up
        // with an empty list.
        list.clear();
        const Player* viewer = player(state, a);
        if (viewer == nullptr || !rules.fight_lock || !viewer->in_fight()) continue;
        for (const std::uint64_t b : slots) {
            if (b == a) continue;
            // The distance test goes first and spares the sight traces for players that are not
            // hidden anyway.
            if (hidden_by_fight_lock(rules, *viewer, *player(state, b), b) && can_see_player(state, a, b, rules)) {
                list.push_back(b);
            }
        }
    }
}

SnapshotSelection SnapshotSelector::select(const GameState& state, std::uint64_t client_slot,
                                           const Viewpoint& viewpoint, const Console& console) const {
    SnapshotSelection selection;
    selection.players = select_players(state, client_slot, viewpoint, game_rules_from_cvars(state.cvars.rules, console));
    const auto* seen_from = std::get_if<PlayerViewpoint>(&viewpoint);
    if (seen_from == nullptr || player(state, seen_from->slot) == nullptr || seen_from->slot >= lists_.size()) {
        return selection;
    }
    for (const std::uint64_t slot : lists_[seen_from->slot]) {
        // The list may date from an earlier tick, so the slot is looked up again: a player gone
        // since is skipped, and the health sent is the current one.
        const Player* hidden = player(state, slot);
        if (hidden != nullptr && slot <= max_wire_slot) selection.items.push_back(snapshot_item(slot, *hidden));
    }
    return selection;
}

}  // namespace varlo
