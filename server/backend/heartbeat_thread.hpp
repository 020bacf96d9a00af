#pragma once

// The "master heartbeat" thread: it lists the server with the master every
// interval, passes on the master's answers, and leaves the list at a new
// master or at the end. Entry points: start_heartbeat_thread, and
// run_heartbeat_thread and listing_text for tests. Its only outside contact
// is its agent.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/channel.hpp"
#include "platform/result.hpp"
#include "server/backend/heartbeat_messages.hpp"
#include "server/backend/heartbeat_status.hpp"
#include "server/backend/http_agent.hpp"
#include "server/backend/thread_inbox.hpp"

namespace varlo {

struct HeartbeatTimings {
    std::chrono::nanoseconds interval = std::chrono::seconds(60);  // from the start of one heartbeat to the next
    std::chrono::nanoseconds idle = std::chrono::seconds(3600);    // the longest wait while there is no master
};

// How the master lists the server after a heartbeat it accepted: the four
// texts for public or not, official or not.
std::string listing_text(bool is_public, bool official);

// The thread's whole life: heartbeats to the current master every interval
// and at once after a Wake or a new master; a leave to the old master when
// the master changes, and to the current one at Stop or when the channel
// closes, which ends the thread.
void run_heartbeat_thread(Inbox<HeartbeatCommand>& commands, const Channel<MasterEvent>& events,
                          const SharedHeartbeatStatus& status, HttpAgent& agent,
                          const HeartbeatTimings& timings = {});

// Starts the thread "master heartbeat" with its own agent (backend_agent).
// The server sends Stop at shutdown, closes the channel, which makes a
// heartbeat under way give up, and joins it. The failure is the
// system's text when no thread could be made.
Result<std::thread> start_heartbeat_thread(Channel<HeartbeatCommand> commands, Channel<MasterEvent> events,
                                           std::shared_ptr<const SharedHeartbeatStatus> status,
                                           HeartbeatTimings timings = {});

}  // namespace varlo
