#pragma once

// The "ranked" thread: it sends finished fights and rating look-ups to the
// backend one at a time, holds them back while the backend is out, and
// brings the ratings back. Entry points: start_ranked_thread, and
// run_ranked_thread for tests. Its only outside contact is its agent.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "common/channel.hpp"
#include "platform/result.hpp"
#include "server/backend/http_agent.hpp"
#include "server/backend/ranked_messages.hpp"
#include "server/backend/thread_inbox.hpp"

namespace varlo {

struct RankedTimings {
    std::chrono::nanoseconds retry = std::chrono::seconds(10);  // after a failure, until the next try
    std::chrono::nanoseconds idle = std::chrono::seconds(3600);  // the longest wait with nothing to retry
};

// The most requests kept waiting; beyond that the oldest is dropped.
inline constexpr std::size_t max_ranked_queue = 1000;

// "ranked: can't reach the backend ({}); will keep trying"
std::string ranked_unreachable_line(std::string_view why);

// The thread's whole life: requests are queued and sent one at a time,
// oldest first. A transport failure or a status of 500 to 599 keeps the
// request first in the queue and holds the queue back until the retry time;
// one console line tells of the outage until the queue has drained. Reported
// fights and looked-up ratings come back as rating updates. Ends when the
// request channel closes, after the request under way if there is one;
// whatever is still queued is dropped.
void run_ranked_thread(Inbox<RankedRequest>& requests, const Channel<std::string>& lines,
                       const Channel<RatingUpdate>& updates, HttpAgent& agent, const RankedTimings& timings = {});

// Starts the thread "ranked" with its own agent (backend_agent). The server
// closes `requests` at shutdown, which also makes a request under way give
// up, and then joins it. The failure is the
// system's text when no thread could be made.
Result<std::thread> start_ranked_thread(Channel<RankedRequest> requests, Channel<std::string> lines,
                                        Channel<RatingUpdate> updates, RankedTimings timings = {});

}  // namespace varlo
