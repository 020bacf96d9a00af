#pragma once

// The only way the host queues its reliable messages. Entry points:
// send_host_message (one client), broadcast_host_message (everyone and the
// server demo), host_message (a text prepared once for many clients),
// over_long_message_line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "net/connection.hpp"
#include "net/shared_bytes.hpp"
#include "server/sim/game_time.hpp"
#include "server/host/host.hpp"

namespace varlo {

// The host's own reliable sends. The transport ends a client that is handed
// a message over one reliable message's size; a message the server itself
// built must never cost its receivers their connection, so an over-long one
// is dropped here with a log line instead.

// A message made once for every client it goes to: its bytes, which the
// clients' queues share, its first word and whether it replaces unsent
// copies (see replaces_unsent_copies).
struct HostMessage {
    SharedBytes bytes;
    std::string_view word;  // within `bytes`
    bool replaces_copies = false;

    std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

HostMessage host_message(std::string_view text);

// Queues the message for one client; a log line when it was dropped.
std::optional<std::string> send_host_message(Host& host, std::size_t slot, const HostMessage& message, Instant now);
std::optional<std::string> send_host_message(Host& host, std::size_t slot, std::string_view message, Instant now);

// The same, with the line of a dropped message added to `log`.
void send_host_message(Host& host, std::size_t slot, std::string_view message, Instant now,
                       std::vector<std::string>& log);
void send_host_message(Host& host, std::size_t slot, const HostMessage& message, Instant now,
                       std::vector<std::string>& log);

// Hands the message to the server demo, then queues it for every slot that
// holds a connection, in slot order. Returns the log lines: the demo's, or
// the one line of a dropped over-long message (then nothing is recorded or
// sent).
std::vector<std::string> broadcast_host_message(Host& host, const GameTime& clock, std::string_view message,
                                                Instant now);

// Messages whose newest copy alone matters to a client: a newer one takes
// the place of an older copy of the same word still waiting in that
// client's queue (nothing already sent is touched), so a client that
// triggers them often cannot pile them up in everyone's queue. A "scores"
// also takes away the waiting "scores+" continuations of the older copy.
bool replaces_unsent_copies(std::string_view message);

// Above this many unsent bytes a client takes no message that another
// client causes (relays, votes): well below the transport's limit, so what
// the server itself must send still has room.
inline constexpr std::size_t backlog_limit_bytes = max_pending_bytes / 4;

// Whether the slot's client has more unsent bytes than backlog_limit_bytes.
bool receiver_backlogged(const Host& host, std::size_t slot);

// The print for a sender whose message was refused because its receiver is
// backlogged: "{name} is still receiving earlier messages: try again in a moment".
std::string backlogged_print(std::string_view receiver_name);

// "{} message of {} bytes not sent to {}: longer than a reliable message".
std::string over_long_message_line(std::string_view message, std::string_view receivers);

}  // namespace varlo
