#pragma once

#include <cstddef>
#include <vector>

#include "common/console.hpp"

namespace varlo {

// A client's allowance of commands that make the server send to other
// clients. Without it one client could fill the others' reliable queues
// faster than they drain and so get them dropped. The burst covers a whole
// config relayed at once; the refill is far above what a person types.
inline constexpr float broadcast_burst = 64;
inline constexpr float broadcast_refill_per_second = 16;

struct BroadcastBudget {
    float tokens = broadcast_burst;
    Instant updated{};
    bool started = false;  // false: full, whatever `updated` says
};

// Takes one token from the slot's budget (the table grows to the slot on
// demand); false when none is left, and the command should be dropped.
bool take_broadcast_token(std::vector<BroadcastBudget>& budgets, std::size_t slot, Instant now);

// A fresh, full budget for a client that just took the slot.
void reset_broadcast_budget(std::vector<BroadcastBudget>& budgets, std::size_t slot);

}  // namespace varlo
