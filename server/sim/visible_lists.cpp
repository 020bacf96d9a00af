#include "server/sim/visible_lists.hpp"

#include "server/sim/fights.hpp"
#include "server/sim/visibility.hpp"

namespace varlo {

bool list_rebuild_due(std::optional<std::uint64_t> last_tick, std::uint64_t tick) {
    if (!last_tick || tick < *last_tick) return tick % fight_lock_list_interval == 0;
    return tick / fight_lock_list_interval > *last_tick / fight_lock_list_interval;
}

void update_visible_lists(VisibleLists& lists, const GameState& state, std::size_t slot_count,
                          const GameRules& rules) {
    lists.by_slot.resize(slot_count);
    const bool due = list_rebuild_due(lists.last_tick, state.tick_count);
    lists.last_tick = state.tick_count;
    if (!due) return;
    for (std::uint64_t viewer_slot = 0; viewer_slot < lists.by_slot.size(); ++viewer_slot) {
        VisibleList& list = lists.by_slot[viewer_slot];
        list.clear();
        const Player* viewer = player(state, viewer_slot);
        if (viewer == nullptr) continue;
        for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
            const Player* other = player(state, slot);
            if (other == nullptr || slot == viewer_slot) continue;
            if (hidden_by_fight_lock(rules, *viewer, *other, slot)) continue;
            if (can_see_player(state, viewer_slot, slot, rules)) list.push_back(slot);
        }
    }
}

}  // namespace varlo
