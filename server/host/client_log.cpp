/*
 * Thins out the log lines that clients cause, using a small record in each client's slot: when a
 * line last went through and how many were held since. A line that comes too soon is only counted,
 * and its text is lost. The count is written before the client's next accepted line, by the
 * periodic sweep, or on request when the client leaves.
 */
#include "server/host/client_log.hpp"

#include <fmt/format.h>

#include "server/host/host.hpp"

namespace varlo {
namespace {

bool interval_passed(const ClientLogLimit& limit, std::chrono::nanoseconds interval, Instant now) {
    // A time before the last line counts as passed; otherwise a clock that stepped back would hold
    // lines until it caught up.
    return !limit.last || now < *limit.last || now - *limit.last >= interval;
}

void flush(ClientLogLimit& limit, std::size_t slot, std::vector<std::string>& log) {
    if (limit.held == 0) return;
    log.push_back(held_lines_line(slot, limit.held));
    limit.held = 0;
}

}  // namespace

std::string held_lines_line(std::size_t slot, std::uint64_t held) {
    return fmt::format("client {}: {} more line{} like the last one left out of the log", slot, held,
                       held == 1 ? "" : "s");
}

void log_client_line(Host& host, std::size_t slot, std::string line, Instant now, std::vector<std::string>& log) {
    if (slot >= host.clients.size()) {
        log.push_back(std::move(line));
        return;
    }
    ClientLogLimit& limit = host.clients[slot].log_limit;
    if (!interval_passed(limit, host.client_log.interval, now)) {
        // The last time stays as it is, so a steady stream still gets one line through per
        // interval instead of being silenced.
        ++limit.held;
        return;
    }
    // The count goes first because it refers to the line before it. With a one second interval,
    // lines at 0, 0.2, 0.5 and 1.0 s give the first line, "2 more lines", then the fourth.
    flush(limit, slot, log);
    limit.last = now;
    log.push_back(std::move(line));
}

void flush_client_lines(Host& host, std::size_t slot, std::vector<std::string>& log) {
    if (slot < host.clients.size()) flush(host.clients[slot].log_limit, slot, log);
}

void flush_held_client_lines(Host& host, Instant now, std::vector<std::string>& log) {
    for (std::size_t slot = 0; slot < host.clients.size(); ++slot) {
        ClientLogLimit& limit = host.clients[slot].log_limit;
        if (limit.held > 0 && interval_passed(limit, host.client_log.interval, now)) flush(limit, slot, log);
    }
}

}  // namespace varlo
