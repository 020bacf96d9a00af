#pragma once

// The dedicated server's main loop: a pass takes the stop request, console
// lines and commands, talks to the backend threads, runs the world ticks
// that are due, sends snapshots, then serves the network until the next
// tick. Entry points: run_pass, run_main_loop. Time comes only from the
// LoopClock it is given, so tests drive it on a clock of their own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/console.hpp"
#include "varlo-ds/dedicated_server.hpp"
#include "platform/loop_clock.hpp"

namespace varlo {

// The work of a pass that other parts of the server bring; an empty step
// is skipped.
struct PassSteps {
    // Before anything else: the name of the stop request the system made
    // (a signal), none while there is none. A request runs quit at once.
    std::function<std::optional<std::string_view>()> stop_request;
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
    std::chrono::nanoseconds host_work{0};  // the time those host updates took
    // The pass's last host update, which runs at the deadline and so is what
    // the next tick waits for: when it began, how long it took and how many
    // datagrams it read.
    Instant last_update_start{};
    std::chrono::nanoseconds last_update_work{0};
    std::uint64_t last_update_datagrams = 0;
};

// One pass: a stop request, console lines, the console's frame, the server's commands, the
// backend step, the testing network conditions, the world ticks that are
// due, the after-tick step, then host updates about every millisecond until
// the next tick is due.
PassResult run_pass(DedicatedServer& server, LoopClock& clock, const PassSteps& steps);

// Passes until quit. `server.loop.last_pass_time` is the instant the first
// pass counts from.
void run_main_loop(DedicatedServer& server, LoopClock& clock, const PassSteps& steps);

}  // namespace varlo
