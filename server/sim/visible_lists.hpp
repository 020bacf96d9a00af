#pragma once

// The visible lists: per client slot, the players its player can see, whose
// health and accuracy its snapshots carry. They are rebuilt every
// fight_lock_list_interval ticks (list_rebuild_due); the main loop keeps
// them between passes. update_visible_lists does it in one call; a pass that
// has other work to do meanwhile calls start_visible_lists_update, does that
// work, then finish_visible_lists_update. settle_visible_lists comes before
// the world changes. Reads the game state only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/game_rules.hpp"
#include "platform/instant.hpp"
#include "platform/worker_pool.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/snapshot_contents.hpp"

namespace varlo {

// The players one client slot's player can see, in slot order: the health
// and accuracy its snapshots carry.
using VisibleList = std::vector<std::uint64_t>;

// How often the visible lists are rebuilt, in ticks (every 100 ms at 250
// ticks per second).
inline constexpr std::uint64_t fight_lock_list_interval = 25;

// Whether lists kept per slot and rebuilt every `fight_lock_list_interval`
// ticks are due again, now that a run of ticks ended at `tick`: when the run
// reached a multiple of the interval (a pass may run several ticks and step
// over one), or, without an earlier run or after the count went back, when
// `tick` itself is one.
bool list_rebuild_due(std::optional<std::uint64_t> last_tick, std::uint64_t tick);

// One rebuild shared out over helper threads (visible_lists.cpp).
struct ListRebuild;

// The visible lists of every client slot, kept by the main loop from pass to
// pass. Finding them takes line-of-sight tests, so they are rebuilt only
// every `fight_lock_list_interval` ticks; in between a list may name a player
// that has left, and a slot that joined has an empty one.
struct VisibleLists {
    std::vector<VisibleList> by_slot;
    std::optional<std::uint64_t> last_tick;  // the tick count at the previous update
    // The threads that share a rebuild out, kept from one rebuild to the
    // next and made at the first that is worth them.
    std::unique_ptr<WorkerPool> helpers;
    // The rebuild under way between start and finish; none otherwise.
    std::shared_ptr<ListRebuild> rebuild;
};

// Call once per pass that ran ticks. Sizes the table to `slot_count` (new
// slots get empty lists, extra ones go) and rebuilds every list when the
// pass's ticks reached a multiple of the interval: a slot without a player
// sees nobody; a player sees every other player that the fight lock does
// not hide from it and that it has in line of sight.
void update_visible_lists(VisibleLists& lists, const GameState& state, std::size_t slot_count,
                          const GameRules& rules);

// The same with the pass's visibility data already found (pass_pvs of the
// same state): a target whose box the potentially visible set hides from
// the viewer's eye is out of sight without tracing a ray, since every line
// between them crosses solid.
void update_visible_lists(VisibleLists& lists, const GameState& state, std::size_t slot_count,
                          const GameRules& rules, const PassPvs& pvs);

// That update in two halves, for a pass with other work to do while helper
// threads trace: start sizes the table and, when a rebuild is due and worth
// helpers, hands it to them with its own copy of the players, then returns;
// finish takes what nobody took, does again itself any list a helper has
// held too long (a helper the system stopped), and puts the lists in place.
// Until finish the table keeps the previous lists. The world must stay as
// it is until settle_visible_lists. `next_expected`, when the caller knows
// about when the next rebuild will start, has the helpers ready for it then.
// The pass's visibility data is shared with the helpers.
void start_visible_lists_update(VisibleLists& lists, const GameState& state, std::size_t slot_count,
                                const GameRules& rules, std::shared_ptr<const PassPvs> pvs,
                                std::optional<Instant> next_expected = std::nullopt);
void finish_visible_lists_update(VisibleLists& lists, const GameState& state);

// Waits for helpers still tracing for a rebuild that finished without them;
// call before the game's world is replaced.
void settle_visible_lists(VisibleLists& lists);

}  // namespace varlo
