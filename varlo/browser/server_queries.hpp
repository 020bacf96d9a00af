#pragma once

// Asking servers about themselves: the numbered "getinfo" sent from the
// browser's socket, the "info" answers taken once a frame, the ping, one
// resend after a silent second and giving up after the next.
// Entry points: query_server_info, query_servers_info, poll_server_queries, take_info_answer,
// take_info_answers, ask_again, server_entry_info_from, DatagramReceive.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/instant.hpp"
#include "varlo/browser/server_browser.hpp"

namespace varlo {

// A flood of datagrams must not hold one frame: the rest wait for the next.
inline constexpr std::size_t max_answers_per_frame = 256;
// The receive buffer; an answer is never longer than its 600-byte query.
inline constexpr std::size_t info_answer_buffer_size = 1400;
inline constexpr std::size_t server_name_characters = 48;
// How long a send waits for its answer before the query goes again or is
// given up.
inline constexpr std::chrono::seconds answer_wait{1};
inline constexpr std::uint32_t sends_per_query = 2;

// Sends the next query number to the address (a failed send is dropped) and
// marks its entry, made when new, as asking since the clock's now, sent once;
// its old info, ping and list marks stay on screen meanwhile. Nothing, not
// even an entry, without a socket.
void query_server_info(ServerBrowser& browser, const SocketAddress& address);

// The same for each address in turn, the datagrams leaving together in as
// few system calls as the socket takes; each entry's send time is read once
// all have left.
void query_servers_info(ServerBrowser& browser, std::span<const SocketAddress> addresses);

// Once a frame with the frame's time stamp: every waiting answer, then the
// resends and give-ups. Nothing without a socket.
void poll_server_queries(ServerBrowser& browser, Instant now);

// One datagram from `from`: an "info" answer carrying the number in flight
// of that address's entry sets its info and ping and ends the query;
// anything else is ignored.
void take_info_answer(ServerBrowser& browser, std::span<const std::uint8_t> datagram, const SocketAddress& from,
                      Instant now);

// Where answers come from: the browser's socket in the program.
using DatagramReceive = std::function<Received(std::span<std::uint8_t> buffer)>;

// Reads waiting datagrams until the source reports an error other than
// "connection reset" (normally: nothing waits), at most
// max_answers_per_frame reads a frame.
void take_info_answers(ServerBrowser& browser, const DatagramReceive& receive, Instant now);

// Queries whose latest send is more than answer_wait before `now`: sent
// once, the same number goes again; sent twice, the query is given up
// (info and ping stay).
void ask_again(ServerBrowser& browser, Instant now);

// The info string's values: the name's first 48 characters, the texts as
// sent (missing: empty), the counts as u32 (missing or unreadable: 0), the
// flags set only by exactly "1".
ServerEntryInfo server_entry_info_from(std::string_view info_string);

}  // namespace varlo
