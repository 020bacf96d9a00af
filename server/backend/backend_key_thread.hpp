#pragma once

// The "backend key" thread: it fetches the key that signs join tickets from
// the backend, again after a while and at once for a new address, and tells
// the console when checks become ready or fail. Entry points:
// start_backend_key_thread, and run_backend_key_thread and
// settle_key_attempt for tests. Its only outside contact is its agent.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/channel.hpp"
#include "platform/result.hpp"
#include "net/crypto.hpp"
#include "server/backend/backend_key_slot.hpp"
#include "server/backend/http_agent.hpp"
#include "server/backend/thread_inbox.hpp"

namespace varlo {

struct BackendKeyTimings {
    std::chrono::nanoseconds refresh = std::chrono::seconds(600);  // after a good fetch
    std::chrono::nanoseconds retry = std::chrono::seconds(30);     // after a failed one
};

// What the console was last told about the key.
enum class KeyReport {
    unannounced,        // at start and after each new base address
    ready_announced,    // the last attempt succeeded
    failure_announced,  // the last attempt failed
};

inline constexpr std::string_view sign_in_checks_ready_line = "sign-in checks ready";

// "sign-in checks: can't get the backend's key ({}); will keep trying"
std::string key_failure_line(std::string_view why);

struct KeyAttemptEnd {
    std::optional<std::string> line;  // to send to the console, if any
    std::chrono::nanoseconds wait{};  // until the next attempt
};

// Applies one attempt's outcome: a key goes into the slot (a failure leaves
// the slot as it is), the report state moves on, and a console line comes out
// only when the state changes.
KeyAttemptEnd settle_key_attempt(KeyReport& report, const Result<Key32>& outcome, BackendKeySlot& slot,
                                 const BackendKeyTimings& timings);

// The thread's whole life: waits for the first base address, then fetches
// the key, again after each wait and at once for each new address, until the
// address channel is closed.
void run_backend_key_thread(Inbox<std::string>& addresses, const Channel<std::string>& lines, BackendKeySlot& slot,
                            HttpAgent& agent, const BackendKeyTimings& timings = {});

// Starts the thread "backend key" with its own agent (backend_agent). It
// ends once `addresses` is closed, which also makes a fetch under way give
// up; the server closes it at shutdown and then joins it. The failure
// is the system's text when no thread could be made.
Result<std::thread> start_backend_key_thread(Channel<std::string> addresses, Channel<std::string> lines,
                                             std::shared_ptr<BackendKeySlot> slot, BackendKeyTimings timings = {});

}  // namespace varlo
