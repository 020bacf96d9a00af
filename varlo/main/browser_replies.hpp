#pragma once

// The main loop's side of the server browser's answers, once a frame after
// the HUD step and before the menu frame: the one result of a running list
// fetch taken into the entries (each listed server asked about itself), the
// servers' waiting "info" answers read from the query socket, and the
// servers that did not answer asked once more, then given up.
// Entry points: server_browser_replies, take_server_list, take_info_answer,
// read_info_answers, ask_again, server_info_from, DatagramReceive,
// max_answers_per_frame.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "platform/instant.hpp"
#include "varlo/seams/browser.hpp"

namespace varlo {

// A flood of datagrams must not hold one frame: the rest wait for the next.
inline constexpr std::size_t max_answers_per_frame = 256;
// The largest answer read; a server's answer is never longer than its
// 600-byte query.
inline constexpr std::size_t info_answer_buffer_size = 1400;
inline constexpr std::size_t server_name_characters = 48;

// The whole step at the frame's start `now`: list result, answers, asking again.
void server_browser_replies(ServerBrowser& browser, Instant now);

// The fetch's one result while the fetch runs and a result waits (the
// fetch is then over): a failure text becomes the status; a list marks its
// parseable addresses listed (every other entry not), sets official and
// asks each, and the status becomes "{} servers listed" counting every
// record, the skipped ones too.
void take_server_list(ServerBrowser& browser, Instant now);

// One datagram from `from`: an "info" answer to the query in flight of
// that address's entry sets its info and ping and ends the query; anything
// else is ignored.
void take_info_answer(ServerBrowser& browser, std::span<const std::uint8_t> datagram, const SocketAddress& from,
                      Instant now);

// Where the answers come from: the query socket in the program.
using DatagramReceive = std::function<Received(std::span<std::uint8_t> buffer)>;

// Reads waiting datagrams until the source reports an error other than
// "connection reset" (normally: nothing waits), at most
// max_answers_per_frame reads a frame.
void read_info_answers(ServerBrowser& browser, const DatagramReceive& receive, Instant now);
// The same from the query socket; nothing without one.
void read_info_answers(ServerBrowser& browser, Instant now);

// Queries sent more than a second before `now`: sent once, the same number
// goes again; sent twice, the query is given up (info and ping stay).
void ask_again(ServerBrowser& browser, Instant now);

// The info string's values: the name's first 48 characters, the texts as
// sent (missing: empty), the counts as u32 (missing or unreadable: 0), the
// flags set only by exactly "1".
ServerInfo server_info_from(std::string_view info_string);

}  // namespace varlo
