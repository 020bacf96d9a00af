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

using BroadcastBudget = TokenBucket<broadcast_burst, broadcast_refill_per_second>;

}  // namespace varlo
