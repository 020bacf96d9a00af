#pragma once

// The one place that knows both the host and the backend threads: once a
// pass it hands the threads what they need (master address, public status,
// finished fights, rating look-ups) and brings their results into the host
// (key, official flag, broadcasts, bans, ratings, console lines). Entry
// points: exchange_with_backend, backend_step. It never waits for a thread.

#include <chrono>
#include <functional>
#include <string_view>

#include "common/console.hpp"
#include "varlo-ds/dedicated_server.hpp"
#include "platform/loop_clock.hpp"

namespace varlo {

inline constexpr std::string_view ranked_key_warning = "sv_ranked 1 needs sv_rankedkey: fights won't be reported";

// The longest server name the master list shows, in characters.
inline constexpr std::size_t max_listed_name_chars = 64;

// The pass's exchange with the backend threads, never waiting for them: the
// master address for the heartbeat, the public status once a second, the
// heartbeat's answers (its lines, the official flag, the admins'
// broadcasts, bans), the master address for the key thread and the key it
// fetched, its lines, then the ranked side: finished fights and rating
// look-ups out, its lines and the new ratings in. `wall_now` dates bans.
void exchange_with_backend(DedicatedServer& server, Instant now, std::chrono::system_clock::time_point wall_now);

// That exchange as the main loop's backend step, with the wall time read
// from the loop's clock.
std::function<void(DedicatedServer&, Instant)> backend_step(LoopClock& clock);

}  // namespace varlo
