#pragma once

// The player's own lists: favourites.txt and history.txt in the data
// folder, one address a line, and every change of either list: a join put
// at the front of the history, the selected server added to or removed from
// the favourites, an address typed on the favourites tab.
// Entry points: read_server_list_file, write_server_list_file,
// add_to_history, add_favourite, remove_favourite, add_typed_server,
// take_address_lookup, history_limit.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/result.hpp"
#include "varlo/browser/server_browser.hpp"

namespace varlo {

inline constexpr std::size_t history_limit = 30;

// The addresses of the data folder's file `name`, in file order: each line
// (a carriage return before its line feed dropped, a last line without one
// counted) trimmed and read as "1.2.3.4:5" or "[::1]:5"; a line that is not
// UTF-8 or not an address is skipped. A missing file gives none; a file
// that exists but cannot be read gives none and the reason.
ServerListFile read_server_list_file(std::string_view name);

// The file made anew, through a temporary file renamed over it: one address
// and a line feed each, in list order.
Status write_server_list_file(std::string_view name, std::span<const SocketAddress> addresses);

// The joined server moves to the front of the history (at most
// history_limit, no repeats), history.txt is rewritten and the address gets
// an entry; nothing is sent.
void add_to_history(ServerBrowser& browser, const SocketAddress& address);

// The selected server added to the end of the favourites, or every copy of
// it removed; favourites.txt is rewritten. Nothing without a selection.
void add_favourite(ServerBrowser& browser);
void remove_favourite(ServerBrowser& browser);

// The typed address, trimmed, with ":27950" when it holds no ':'. A
// literal address is added at once; a host name goes to a lookup on a
// worker thread ("looking up {}...") and is added when
// take_address_lookup finds its result. Adding: the first IPv4 address of
// the lookup, else its first IPv6 one, appended to the favourites when not
// there yet (favourites.txt rewritten), asked, the field cleared and
// "added {}" shown; nothing found gives "{} isn't an address" with the
// text as typed and leaves the field alone.
void add_typed_server(ServerBrowser& browser);

// Once a frame: finishes the typed host name whose lookup has ended.
void take_address_lookup(ServerBrowser& browser);

}  // namespace varlo
