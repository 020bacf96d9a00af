#include "server/sim/visible_lists.hpp"

#include <algorithm>

#include "platform/parallel_jobs.hpp"
#include "server/sim/fights.hpp"
#include "server/sim/visibility.hpp"

namespace varlo {
namespace {

// Below this many viewer and target pairs the rebuild is quicker than
// starting helper threads.
constexpr std::size_t pairs_worth_helpers = 256;
constexpr std::size_t most_helpers = 7;

// Whether the potentially visible set, where the pass found it for both
// slots, hides the target's box from the viewer's eye.
bool hidden_by_pvs(const GameState& state, const PassPvs& pvs, std::uint64_t viewer_slot, std::uint64_t target_slot) {
    if (viewer_slot >= pvs.eyes.size() || target_slot >= pvs.boxes.size() || !pvs.eyes[viewer_slot]) return false;
    return !pvs_sees(state.world, *pvs.eyes[viewer_slot], pvs.boxes[target_slot]);
}

void rebuild_list(VisibleList& list, const GameState& state, std::uint64_t viewer_slot, const GameRules& rules,
                  const PassPvs& pvs) {
    list.clear();
    const Player* viewer = player(state, viewer_slot);
    if (viewer == nullptr || !viewer->alive()) return;
    for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
        const Player* other = player(state, slot);
        if (other == nullptr || slot == viewer_slot || !other->alive()) continue;
        if (hidden_by_fight_lock(rules, *viewer, *other, slot)) continue;
        if (hidden_by_pvs(state, pvs, viewer_slot, slot)) continue;
        if (can_see_player(state, viewer_slot, slot, rules)) list.push_back(slot);
    }
}

bool worth_helpers(std::size_t viewers, std::size_t players) { return viewers * players >= pairs_worth_helpers; }

}  // namespace

bool list_rebuild_due(std::optional<std::uint64_t> last_tick, std::uint64_t tick) {
    if (!last_tick || tick < *last_tick) return tick % fight_lock_list_interval == 0;
    return tick / fight_lock_list_interval > *last_tick / fight_lock_list_interval;
}

void update_visible_lists(VisibleLists& lists, const GameState& state, std::size_t slot_count,
                          const GameRules& rules) {
    // The visibility data is found only when the lists are due.
    if (!list_rebuild_due(lists.last_tick, state.tick_count)) {
        lists.by_slot.resize(slot_count);
        lists.last_tick = state.tick_count;
        return;
    }
    update_visible_lists(lists, state, slot_count, rules, pass_pvs(state));
}

void update_visible_lists(VisibleLists& lists, const GameState& state, std::size_t slot_count,
                          const GameRules& rules, const PassPvs& pvs) {
    lists.by_slot.resize(slot_count);
    const bool due = list_rebuild_due(lists.last_tick, state.tick_count);
    lists.last_tick = state.tick_count;
    if (!due) return;
    // Each list depends only on the game state, which nothing changes while
    // they are rebuilt, so the viewers are shared out over helper threads;
    // the lists come out as one thread would make them.
    std::size_t players = 0;
    for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) players += player(state, slot) != nullptr ? 1u : 0u;
    const auto rebuild = [&](std::size_t viewer_slot) {
        rebuild_list(lists.by_slot[viewer_slot], state, viewer_slot, rules, pvs);
    };
    if (!worth_helpers(lists.by_slot.size(), players)) {
        for (std::size_t viewer_slot = 0; viewer_slot < lists.by_slot.size(); ++viewer_slot) rebuild(viewer_slot);
        return;
    }
    if (!lists.helpers) lists.helpers = std::make_unique<WorkerPool>(helper_threads(most_helpers));
    lists.helpers->run(lists.by_slot.size(), rebuild);
}

}  // namespace varlo
