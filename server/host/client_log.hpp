#pragma once

// The log lines a client's own actions cause (unknown commands, competitive
// toggles, frags, vote starts, joining and spectating), held to one line a
// second per client so that no client can flood the operator's log; the
// lines held back are told as a count. Entry points: log_client_line,
// flush_held_client_lines. The time is passed in; no clock or network.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/console.hpp"

namespace varlo {

struct Host;

inline constexpr std::chrono::seconds client_log_interval{1};

// The least time between two lines of one client; a test that reads every
// line of the log as its own probe sets it to zero.
struct ClientLogPolicy {
    std::chrono::nanoseconds interval = client_log_interval;
};

// One client's log allowance, kept in its slot record.
struct ClientLogLimit {
    std::optional<Instant> last;  // when the client's last line was let through
    std::uint64_t held = 0;       // lines held back since then
};

// Adds the line to `log` when the client had no line let through in the
// last second; otherwise counts it as held. A slot past the table logs as is.
// The caller has already passed any client text in the line through
// log_safe_text.
void log_client_line(Host& host, std::size_t slot, std::string line, Instant now, std::vector<std::string>& log);

// Adds the client's held count now, if any (when the client leaves).
void flush_client_lines(Host& host, std::size_t slot, std::vector<std::string>& log);

// For each client whose held lines are more than a second old: one line
// "client {slot}: {n} more lines like the last one left out of the log".
void flush_held_client_lines(Host& host, Instant now, std::vector<std::string>& log);

// "client {slot}: {n} more lines like the last one left out of the log".
std::string held_lines_line(std::size_t slot, std::uint64_t held);

}  // namespace varlo
