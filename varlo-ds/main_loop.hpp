#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "common/console.hpp"
#include "varlo-ds/dedicated_server.hpp"
#include "platform/loop_clock.hpp"

namespace varlo {

// The work of a pass that other parts of the server bring; an empty step
// is skipped.
struct PassSteps {
    // After the commands: hand-over to the backend threads and their results.
    std::function<void(DedicatedServer& server, Instant now)> backend;
    // After a pass's world ticks, only when at least one ran: every client's
    // snapshot, then the server demo.
    std::function<void(DedicatedServer& server, Instant now)> after_ticks;
};

// Each host update step is at most this long; its last spin_margin is spent
// spinning so the next tick starts on time.
inline constexpr std::chrono::milliseconds host_step{1};
inline constexpr std::chrono::microseconds spin_margin{500};

struct PassResult {
    bool go_on = true;             // false after quit
    std::uint64_t ticks = 0;       // world ticks run
    std::uint64_t host_updates = 0;
};

// One pass: console lines, the console's frame, the server's commands, the
// backend step, the testing network conditions, the world ticks that are
// due, the after-tick step, then host updates about every millisecond until
// the next tick is due.
PassResult run_pass(DedicatedServer& server, LoopClock& clock, const PassSteps& steps);

// Passes until quit. `server.loop.last_pass_time` is the instant the first
// pass counts from.
void run_main_loop(DedicatedServer& server, LoopClock& clock, const PassSteps& steps);

}  // namespace varlo
