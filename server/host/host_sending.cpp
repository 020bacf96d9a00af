/*
 * Checks, prepares and queues the host's reliable messages. A text becomes a HostMessage holding
 * its bytes, its first word and whether it supersedes older copies; send_host_message then checks
 * the size, clears superseded copies from that client's queue and hands the bytes to the
 * transport. A broadcast takes a shorter path: it records the text in the server demo and queues
 * one set of bytes for every occupied slot. Refused messages come back as log lines rather than as
 * errors.
 */
#include "server/host/host_sending.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "net/connection.hpp"
#include "net/server_sending.hpp"
#include "server/host/host_messages.hpp"

namespace varlo {
namespace {

// A view, not a copy: the text must outlive its use.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool fits(std::string_view message) { return message.size() <= max_reliable_message_size; }

// Without a separator the search gives npos, and the whole message is the word.
std::string_view first_word(std::string_view message) { return message.substr(0, message.find_first_of(" \t\n")); }

// Whether the message's first word is `word`. Compared in place: the queue a
// busy client has not taken yet holds hundreds of short messages, and every
// scores message to every client looks at each of them.
bool first_word_is(const SharedBytes& message, std::string_view word) {
    // Guards the view below, which reads word.size() bytes of the message.
    if (message.size() < word.size()) return false;
    const std::string_view start(reinterpret_cast<const char*>(message.data()), word.size());
    if (start != word) return false;
    if (message.size() == word.size()) return true;
    const auto next = static_cast<char>(message[word.size()]);
    // The byte after the word must be a separator, or "vote" would also match a waiting "voteend
    // passed" and "scores" would match "scores+".
    return next == ' ' || next == '\t' || next == '\n';
}

// Takes the waiting copies that the message makes stale out of the queue.
void drop_unsent_copies(Connection& connection, std::string_view word) {
    if (connection.pending.empty()) return;
    // Continuations belong to the older list; left waiting, their rows would be appended to the
    // new "scores".
    const bool scores = word == "scores";
    (void)connection.pending.erase_if([&](const SharedBytes& waiting) {
        return first_word_is(waiting, word) || (scores && first_word_is(waiting, "scores+"));
    });
}

// "scores+" is deliberately absent: if it replaced copies, each continuation would remove the one
// queued just before it.
bool replaces_copies_of(std::string_view word) { return word == "scores" || word == "spectators" || word == "vote"; }

}  // namespace

bool replaces_unsent_copies(std::string_view message) { return replaces_copies_of(first_word(message)); }

HostMessage host_message(std::string_view text) {
    HostMessage message{.bytes = SharedBytes(bytes_of(text)), .word = {}, .replaces_copies = false};
    // Cut from the message's own bytes rather than from the caller's text, which may be gone by
    // the time the word is used.
    message.word = first_word(message.text());
    message.replaces_copies = replaces_copies_of(message.word);
    return message;
}

bool receiver_backlogged(const Host& host, std::size_t slot) {
    // The occupied check guards the dereference, so a free slot is never backlogged. Exactly
    // backlog_limit_bytes does not count as backlogged either.
    return host.net.is_occupied(slot) && pending_bytes(*host.net.connections[slot]) > backlog_limit_bytes;
}

std::string backlogged_print(std::string_view receiver_name) {
    return print_message(fmt::format("{} is still receiving earlier messages: try again in a moment", receiver_name));
}

std::string over_long_message_line(std::string_view message, std::string_view receivers) {
    return fmt::format("\"{}\" message of {} bytes not sent to {}: longer than a reliable message ({} bytes)", first_word(message),
                       message.size(), receivers, max_reliable_message_size);
}

std::optional<std::string> send_host_message(Host& host, std::size_t slot, const HostMessage& message, Instant now) {
    // Checked before anything is removed, so a refused message leaves the client's older waiting
    // copy in place.
    if (!fits(message.text())) return over_long_message_line(message.text(), fmt::format("client {}", slot));
    if (message.replaces_copies && host.net.is_occupied(slot)) {
        // Must run before the send below, or the new message would be erased along with the old
        // copies.
        drop_unsent_copies(*host.net.connections[slot], message.word);
    }
    send_reliable(host.net, slot, message.bytes, now);
    return std::nullopt;
}

std::optional<std::string> send_host_message(Host& host, std::size_t slot, std::string_view message, Instant now) {
    // Prepares the bytes anew on each call; for several receivers, call host_message once and pass
    // the result.
    return send_host_message(host, slot, host_message(message), now);
}

void send_host_message(Host& host, std::size_t slot, const HostMessage& message, Instant now,
                       std::vector<std::string>& log) {
    if (std::optional<std::string> line = send_host_message(host, slot, message, now)) log.push_back(std::move(*line));
}

void send_host_message(Host& host, std::size_t slot, std::string_view message, Instant now,
                       std::vector<std::string>& log) {
    send_host_message(host, slot, host_message(message), now, log);
}

std::vector<std::string> broadcast_host_message(Host& host, const GameTime& clock, std::string_view message,
                                                Instant now) {
    // Returns before the demo is touched, so the recording holds no message that clients were
    // refused.
    if (!fits(message)) return {over_long_message_line(message, "anyone")};
    std::vector<std::string> lines;
    if (std::optional<std::string> line = record_host_message(host.demo_recorder, clock, message)) {
        lines.push_back(std::move(*line));
    }
    // Made once outside the loop and handed to each send. Copies already waiting in the queues are
    // not removed on this path.
    const SharedBytes bytes(bytes_of(message));
    for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
        if (host.net.is_occupied(slot)) send_reliable(host.net, slot, bytes, now);
    }
    return lines;
}

}  // namespace varlo
