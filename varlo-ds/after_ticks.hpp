#pragma once

// The main loop's work after a pass's world ticks: the snapshots every
// client gets, then the server demo's record of the same moment. Entry
// points: send_snapshots_and_record_demo, after_ticks_step. It reads the
// clock only through the loop's clock it is given.

#include <chrono>
#include <functional>

#include "common/console.hpp"
#include "varlo-ds/dedicated_server.hpp"
#include "platform/loop_clock.hpp"

namespace varlo {

// The work after a pass's world ticks: every client's snapshot, then the
// server demo's record of the same entities; the demo's lines are printed
// in order. `wall_now` names and dates the demo files.
void send_snapshots_and_record_demo(DedicatedServer& server, Instant now,
                                    std::chrono::system_clock::time_point wall_now);

// That work as the main loop's after-tick step, with the wall time read from
// the loop's clock.
std::function<void(DedicatedServer&, Instant)> after_ticks_step(LoopClock& clock);

}  // namespace varlo
