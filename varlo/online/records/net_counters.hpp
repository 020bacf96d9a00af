#pragma once

// What the player's own connection has counted, and the window of the
// network graph's rates: the ServerView keeps the window, the network
// statistics step (varlo/online/net_statistics) reads and renews it.
// Entry points: NetCounters, NetStatisticsWindow.

#include <cstdint>

#include "platform/instant.hpp"

namespace varlo {

// What the connection and the prediction have counted so far; they only grow.
struct NetCounters {
    std::uint64_t packets_received = 0;
    std::uint64_t packets_sent = 0;
    std::uint64_t bytes_received = 0;
    std::uint64_t bytes_sent = 0;
    std::uint32_t packets_lost = 0;
    std::uint32_t mispredictions = 0;
};

// The window the rates are taken over: when it started and the counts then.
struct NetStatisticsWindow {
    Instant started{};
    NetCounters counters;
};

}  // namespace varlo
