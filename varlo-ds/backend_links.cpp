#include "varlo-ds/backend_links.hpp"

#include <utility>

#include <fmt/format.h>

#include "server/backend/backend_key_thread.hpp"
#include "server/backend/heartbeat_thread.hpp"
#include "platform/fatal.hpp"
#include "server/backend/ranked_thread.hpp"

namespace varlo {
namespace {

std::thread started(Result<std::thread> thread, const char* what) {
    if (!thread) fatal(fmt::format("{}: {}", what, thread.error()));
    return std::move(*thread);
}

}  // namespace

BackendLinks::~BackendLinks() {
    // Only a record that was not moved from can hold a running thread.
    if (heartbeat_thread.joinable() || key_thread.joinable() || ranked_thread.joinable()) stop_backend_threads(*this);
}

void start_backend_threads(BackendLinks& links) {
    links.heartbeat_thread =
        started(start_heartbeat_thread(links.heartbeat_commands, links.master_events, links.heartbeat_status),
                "start heartbeat thread");
    links.key_thread = started(start_backend_key_thread(links.key_addresses, links.key_lines, links.key_slot),
                               "start backend key thread");
    links.ranked_thread =
        started(start_ranked_thread(links.ranked_requests, links.ranked_lines, links.rating_updates),
                "start ranked thread");
}

void stop_backend_threads(BackendLinks& links) {
    // All are told before any is waited for, so their last requests run side
    // by side. A thread that has ended refuses the message; that is fine.
    // The closed channels also make the requests under way give up.
    (void)links.heartbeat_commands.send(HeartbeatCommand::Stop{});
    links.heartbeat_commands.close();
    links.key_addresses.close();
    links.ranked_requests.close();
    for (std::thread* thread : {&links.heartbeat_thread, &links.key_thread, &links.ranked_thread}) {
        if (thread->joinable()) thread->join();
    }
}

}  // namespace varlo
