#pragma once

// The main loop's side of the three backend threads: the channels and shared
// records it talks to them through, their handles, and their start and their
// orderly end at quit. Entry points: start_backend_threads,
// stop_backend_threads. It makes no request itself.

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/channel.hpp"
#include "common/console.hpp"
#include "server/backend/backend_key_slot.hpp"
#include "server/backend/heartbeat_messages.hpp"
#include "server/backend/heartbeat_status.hpp"
#include "server/backend/ranked_messages.hpp"

namespace varlo {

// The main loop's side of the three backend threads: its ends of their
// channels, the two records it shares with them, and what it last told them.
// The channels exist from start-up on, so the main loop can use them whether
// or not the threads run.
struct BackendLinks {
    BackendLinks() = default;
    BackendLinks(BackendLinks&&) = default;
    // A server dropped without quit still stops and joins its threads (the
    // heartbeat leaves the master's list first), instead of leaving threads
    // nobody joins.
    ~BackendLinks();

    // "master heartbeat"
    Channel<HeartbeatCommand> heartbeat_commands;
    Channel<MasterEvent> master_events;
    std::shared_ptr<SharedHeartbeatStatus> heartbeat_status = std::make_shared<SharedHeartbeatStatus>();
    std::thread heartbeat_thread;

    // "backend key"
    Channel<std::string> key_addresses;
    Channel<std::string> key_lines;
    std::shared_ptr<BackendKeySlot> key_slot = std::make_shared<BackendKeySlot>();
    std::thread key_thread;

    // "ranked"
    Channel<RankedRequest> ranked_requests;
    Channel<std::string> ranked_lines;
    Channel<RatingUpdate> rating_updates;
    std::thread ranked_thread;

    // What the threads were last told. `master_sent` always holds an address:
    // after sv_master went empty it is none again.
    std::optional<HeartbeatCommand::Master> master_sent;
    std::optional<std::string> key_address_sent;
    Instant next_status_time{};  // the first pass writes the status
    bool ranked_warned = false;  // the missing ranked key is mentioned once per run
};

// Starts "master heartbeat", "backend key" and "ranked", in that order, on
// the channels and records of `links`, keeping their handles.
// A thread that cannot be made ends the program, with "start heartbeat
// thread", "start backend key thread" or "start ranked thread" and the
// system's text on standard error.
void start_backend_threads(BackendLinks& links);

// Tells all three threads to end (queued ranked requests are dropped) and
// waits for each. A request under way is given up within about a second;
// then the heartbeat leaves the master's list, within that request's time
// limit. Afterwards no thread of theirs is inside the HTTPS library. A
// thread that has already ended, or was never started, does not hold this
// up.
void stop_backend_threads(BackendLinks& links);

}  // namespace varlo
