#pragma once

// A client's allowance of commands that make the server send to other
// clients. Without it one client could fill the others' reliable queues
// faster than they drain and so get them dropped. The burst covers a whole
// config relayed at once; the refill is far above what a person types.
// Drawn with take_token; a fresh record is full.

#include "server/host/token_bucket.hpp"

namespace varlo {

inline constexpr float broadcast_burst = 64;
inline constexpr float broadcast_refill_per_second = 16;

struct BroadcastRates {
    static constexpr float burst = broadcast_burst;
    static constexpr float per_second = broadcast_refill_per_second;
};
using BroadcastBudget = TokenBucket<BroadcastRates>;

}  // namespace varlo
