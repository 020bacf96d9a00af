#pragma once

// The only way the host queues its reliable messages. Entry points:
// send_host_message (one client), broadcast_host_message (everyone and the
// server demo), over_long_message_line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "server/sim/game_time.hpp"
#include "server/host/host.hpp"

namespace varlo {

// The host's own reliable sends. The transport ends a client that is handed
// a message over one reliable message's size; a message the server itself
// built must never cost its receivers their connection, so an over-long one
// is dropped here with a log line instead.

// Queues the message for one client; a log line when it was dropped.
std::optional<std::string> send_host_message(Host& host, std::size_t slot, std::string_view message, Instant now);

// The same, with the line of a dropped message added to `log`.
void send_host_message(Host& host, std::size_t slot, std::string_view message, Instant now,
                       std::vector<std::string>& log);

// Hands the message to the server demo, then queues it for every slot that
// holds a connection, in slot order. Returns the log lines: the demo's, or
// the one line of a dropped over-long message (then nothing is recorded or
// sent).
std::vector<std::string> broadcast_host_message(Host& host, const GameTime& clock, std::string_view message,
                                                Instant now);

// "{} message of {} bytes not sent to {}: longer than a reliable message".
std::string over_long_message_line(std::string_view message, std::string_view receivers);

}  // namespace varlo
