#pragma once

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
    // A server dropped without quit still lets its heartbeat thread leave
    // the master's list and end, instead of leaving a thread nobody joins.
    ~BackendLinks();

    // "master heartbeat", the one thread the shutdown waits for.
    Channel<HeartbeatCommand> heartbeat_commands;
    Channel<MasterEvent> master_events;
    std::shared_ptr<SharedHeartbeatStatus> heartbeat_status = std::make_shared<SharedHeartbeatStatus>();
    std::thread heartbeat_thread;

    // "backend key"
    Channel<std::string> key_addresses;
    Channel<std::string> key_lines;
    std::shared_ptr<BackendKeySlot> key_slot = std::make_shared<BackendKeySlot>();

    // "ranked"
    Channel<RankedRequest> ranked_requests;
    Channel<std::string> ranked_lines;
    Channel<RatingUpdate> rating_updates;

    // What the threads were last told. `master_sent` always holds an address:
    // after sv_master went empty it is none again.
    std::optional<HeartbeatCommand::Master> master_sent;
    std::optional<std::string> key_address_sent;
    Instant next_status_time{};  // the first pass writes the status
    bool ranked_warned = false;  // the missing ranked key is mentioned once per run
};

// Starts "master heartbeat", "backend key" and "ranked", in that order, on
// the channels and records of `links`; only the heartbeat's handle is kept.
// A thread that cannot be made ends the program, with "start heartbeat
// thread", "start backend key thread" or "start ranked thread" and the
// system's text on standard error.
void start_backend_threads(BackendLinks& links);

// Tells the heartbeat thread to leave the master's list and end, and waits
// until it has. A thread that has already ended, or was never started, does
// not hold this up.
void stop_heartbeat_thread(BackendLinks& links);

}  // namespace varlo
