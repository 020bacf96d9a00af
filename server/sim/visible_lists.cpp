#include "server/sim/visible_lists.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <span>
#include <thread>
#include <utility>

#include "platform/instant.hpp"
#include "platform/parallel_jobs.hpp"
#include "server/sim/fights.hpp"
#include "server/sim/visibility.hpp"

namespace varlo {

// What a rebuild reads of a player.
struct SightPlacement {
    MoveState move;
    std::optional<std::uint64_t> fight;
};

// A rebuild handed to helper threads: what the lists are made from, copied
// so that a helper the system stopped in the middle of a list may go on
// after the pass has moved on (and the game changed) without reading the
// game; only the world is shared, and it stays until settle_visible_lists.
// Each list is made by whoever takes it, and the first one made is kept.
struct ListRebuild {
    const World* world = nullptr;
    GameRules rules;
    std::shared_ptr<const PassPvs> pvs;
    // By slot; none for a slot without a living player.
    std::vector<std::optional<SightPlacement>> living;
    std::size_t count = 0;  // one list per slot
    std::atomic<std::size_t> next{0};
    std::unique_ptr<std::atomic<VisibleList*>[]> made;

    ListRebuild() = default;
    ListRebuild(const ListRebuild&) = delete;
    ListRebuild& operator=(const ListRebuild&) = delete;
    ~ListRebuild() {
        if (!made) return;
        for (std::size_t i = 0; i < count; ++i) delete made[i].load();
    }
};

namespace {

// Below this many viewer and target pairs the rebuild is quicker than
// waking helper threads.
constexpr std::size_t pairs_worth_helpers = 256;
constexpr std::size_t most_helpers = 7;
// A list takes tens of microseconds; a helper still on one after this long
// was stopped by the system, and the loop makes that list itself.
constexpr std::chrono::microseconds held_too_long{150};

std::vector<std::optional<SightPlacement>> living_placements(const GameState& state) {
    std::vector<std::optional<SightPlacement>> living(state.players.size());
    for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
        const Player* each = player(state, slot);
        if (each != nullptr && each->alive()) living[slot] = SightPlacement{each->move, each->fight};
    }
    return living;
}

// Whether the potentially visible set, where the pass found it for both
// slots, hides the target's box from the viewer's eye.
bool hidden_by_pvs(const World& world, const PassPvs& pvs, std::uint64_t viewer_slot, std::uint64_t target_slot) {
    if (viewer_slot >= pvs.eyes.size() || target_slot >= pvs.boxes.size() || !pvs.eyes[viewer_slot]) return false;
    return !pvs_sees(world, *pvs.eyes[viewer_slot], pvs.boxes[target_slot]);
}

// A dead player sees nobody and nobody sees it.
void rebuild_list(VisibleList& list, const World& world, std::span<const std::optional<SightPlacement>> living,
                  std::uint64_t viewer_slot, const GameRules& rules, const PassPvs& pvs) {
    list.clear();
    if (viewer_slot >= living.size() || !living[viewer_slot]) return;
    const SightPlacement& viewer = *living[viewer_slot];
    for (std::uint64_t slot = 0; slot < living.size(); ++slot) {
        if (!living[slot] || slot == viewer_slot) continue;
        const MoveState& other = living[slot]->move;
        if (hidden_by_fight_lock(rules, viewer.move, viewer.fight, other, slot)) continue;
        if (hidden_by_pvs(world, pvs, viewer_slot, slot)) continue;
        if (can_see_player(world, viewer.move, other, rules)) list.push_back(slot);
    }
}

bool worth_helpers(std::size_t viewers, std::size_t players) { return viewers * players >= pairs_worth_helpers; }

// Makes list i unless someone already has; the first one made is kept.
void make_list(ListRebuild& rebuild, std::size_t i) {
    if (rebuild.made[i].load(std::memory_order_acquire) != nullptr) return;
    auto list = std::make_unique<VisibleList>();
    rebuild_list(*list, *rebuild.world, rebuild.living, i, rebuild.rules, *rebuild.pvs);
    VisibleList* none = nullptr;
    if (rebuild.made[i].compare_exchange_strong(none, list.get(), std::memory_order_acq_rel)) (void)list.release();
}

// Takes lists nobody has taken until none is left.
void take_lists(ListRebuild& rebuild) {
    for (std::size_t i = rebuild.next.fetch_add(1); i < rebuild.count; i = rebuild.next.fetch_add(1)) {
        make_list(rebuild, i);
    }
}

std::size_t player_count(const GameState& state) {
    std::size_t players = 0;
    for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
        players += player(state, slot) != nullptr ? 1u : 0u;
    }
    return players;
}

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
    start_visible_lists_update(lists, state, slot_count, rules, std::make_shared<const PassPvs>(pvs));
    finish_visible_lists_update(lists, state);
}

void start_visible_lists_update(VisibleLists& lists, const GameState& state, std::size_t slot_count,
                                const GameRules& rules, std::shared_ptr<const PassPvs> pvs,
                                std::optional<Instant> next_expected) {
    lists.by_slot.resize(slot_count);
    const bool due = list_rebuild_due(lists.last_tick, state.tick_count);
    lists.last_tick = state.tick_count;
    lists.rebuild.reset();
    if (!due) return;
    auto rebuild = std::make_shared<ListRebuild>();
    rebuild->count = slot_count;
    rebuild->rules = rules;
    rebuild->pvs = std::move(pvs);
    if (worth_helpers(slot_count, player_count(state))) {
        if (!lists.helpers) lists.helpers = std::make_unique<WorkerPool>(helper_threads(most_helpers));
        rebuild->world = &state.world;
        rebuild->living = living_placements(state);
        rebuild->made = std::make_unique<std::atomic<VisibleList*>[]>(slot_count);
        // Each helper keeps the rebuild for as long as it works on it.
        lists.helpers->start(std::make_shared<const std::function<void()>>([rebuild] { take_lists(*rebuild); }),
                             next_expected);
    }
    lists.rebuild = std::move(rebuild);
}

void finish_visible_lists_update(VisibleLists& lists, const GameState& state) {
    if (!lists.rebuild) return;
    const std::shared_ptr<ListRebuild> rebuild = std::exchange(lists.rebuild, nullptr);
    if (!rebuild->made) {
        // Not shared out: made here in slot order.
        const std::vector<std::optional<SightPlacement>> living = living_placements(state);
        for (std::size_t slot = 0; slot < lists.by_slot.size(); ++slot) {
            rebuild_list(lists.by_slot[slot], state.world, living, slot, rebuild->rules, *rebuild->pvs);
        }
        return;
    }
    take_lists(*rebuild);
    // Every list is now taken; one a helper still works on is waited for
    // only while the helper could simply be busy with it.
    for (std::size_t i = 0; i < rebuild->count; ++i) {
        const Instant waiting_since = Clock::now();
        while (rebuild->made[i].load(std::memory_order_acquire) == nullptr) {
            if (Clock::now() - waiting_since > held_too_long) {
                make_list(*rebuild, i);
                break;
            }
            std::this_thread::yield();
        }
        lists.by_slot[i] = std::move(*rebuild->made[i].load(std::memory_order_acquire));
    }
}

void settle_visible_lists(VisibleLists& lists) {
    if (lists.helpers) lists.helpers->wait_until_idle();
}

}  // namespace varlo
