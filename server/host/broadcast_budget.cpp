#include "server/host/broadcast_budget.hpp"

#include <algorithm>
#include <chrono>

namespace varlo {

bool take_broadcast_token(std::vector<BroadcastBudget>& budgets, std::size_t slot, Instant now) {
    if (slot >= budgets.size()) budgets.resize(slot + 1);
    BroadcastBudget& budget = budgets[slot];
    if (budget.started && now > budget.updated) {
        double seconds = std::chrono::duration<double>(now - budget.updated).count();
        double refilled = static_cast<double>(budget.tokens) + seconds * broadcast_refill_per_second;
        budget.tokens = static_cast<float>(std::min(refilled, static_cast<double>(broadcast_burst)));
    }
    // A clock that went back refills nothing but moves the base with it.
    budget.updated = now;
    budget.started = true;
    if (budget.tokens < 1) return false;
    budget.tokens -= 1;
    return true;
}

void reset_broadcast_budget(std::vector<BroadcastBudget>& budgets, std::size_t slot) {
    if (slot >= budgets.size()) budgets.resize(slot + 1);
    budgets[slot] = BroadcastBudget{};
}

}  // namespace varlo
