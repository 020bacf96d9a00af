#pragma once

// Which servers the browser shows and in what order: the addresses of the
// current source tab, the player's filters tested in a fixed order, the
// sort key of each server in the sort column, and the list of one frame;
// and the choices the mode and tick menus offer.
// Entry points: source_servers, server_passes_filters, ServerSortKey,
// server_sort_key, server_sort_less, visible_servers, set_sort_column,
// mode_choices, tick_choices, ping_milliseconds.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "varlo/browser/server_browser.hpp"

namespace varlo {

// What a server is sorted by. The variants order as listed: none (an
// address without an entry) < number < text < missing (no info, or the ping
// column without a ping), so ascending puts the servers that cannot be
// compared last and descending puts them first.
struct SortKeyNone {
    friend auto operator<=>(const SortKeyNone&, const SortKeyNone&) = default;
};
struct SortKeyMissing {
    friend auto operator<=>(const SortKeyMissing&, const SortKeyMissing&) = default;
};
// Texts compare byte by byte as UTF-8, a prefix first.
using ServerSortKey = std::variant<SortKeyNone, std::uint64_t, std::string, SortKeyMissing>;

// The addresses the current source offers: the listed official or the
// listed unofficial entries in the table's order, or copies of the
// favourites (file order) or the history (newest first).
std::vector<SocketAddress> source_servers(const ServerBrowser& browser);

// Whether the server passes every filter; `without_info` is the answer for
// a server that never answered. An address without an entry never passes.
bool server_passes_filters(const ServerBrowser& browser, bool without_info, const SocketAddress& address);

// The ping in whole milliseconds, the fraction dropped.
std::uint64_t ping_milliseconds(std::chrono::nanoseconds ping);

ServerSortKey server_sort_key(const ServerBrowser& browser, const SocketAddress& address);
bool server_sort_less(const ServerBrowser& browser, const SocketAddress& first, const SocketAddress& second);

// The list shown this frame: the source's servers that pass the filters
// (those without info passing on the favourites and history tabs only),
// stably sorted by the sort column's keys, each worked out once, and
// reversed whole when descending; the history tab at (ping, ascending)
// stays newest first.
std::vector<SocketAddress> visible_servers(const ServerBrowser& browser);

// A click on a column's head: the sort column again flips the direction,
// another one becomes the sort column, ascending.
void set_sort_column(ServerBrowser& browser, BrowserColumn column);

// From every entry with info, whatever the tab: the mode names in byte
// order and the tick rates ascending, each once.
std::vector<std::string> mode_choices(const ServerBrowser& browser);
std::vector<std::uint32_t> tick_choices(const ServerBrowser& browser);

}  // namespace varlo
