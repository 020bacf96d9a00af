#pragma once

// What the client's main loop uses of the server browser: its state with
// the favourites and history lists and the query socket, and the reading of
// those lists. Entry points: ServerBrowser, create_server_browser,
// read_server_list_file, write_server_list_file, add_to_history.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "net/udp_socket.hpp"

namespace varlo {

struct ServerBrowser {
    std::vector<SocketAddress> favourites;  // file order, duplicates kept
    std::vector<SocketAddress> history;     // newest first
    std::optional<UdpSocket> query_socket;
    std::uint32_t query_counter = 0;
    bool game_menu_shown = false;
    bool window_open = false;
};

// The browser with both lists, the query socket (or none) and the query
// counter seeded from the process id.
ServerBrowser create_server_browser(std::vector<SocketAddress> favourites, std::vector<SocketAddress> history,
                                    std::optional<UdpSocket> query_socket, std::uint32_t process_id);

// The addresses of the data folder's file `name`, one per line ("1.2.3.4:5"
// or "[::1]:5"), trimmed; lines that do not read are skipped. A missing or
// unreadable file, or one that is not UTF-8, gives none.
std::vector<SocketAddress> read_server_list_file(std::string_view name);

// Replaces the data folder's file `name` with one address a line, in list
// order; a failure is dropped.
void write_server_list_file(std::string_view name, const std::vector<SocketAddress>& addresses);

inline constexpr std::size_t history_limit = 30;

// The server joined moves to the front of the history (at most
// history_limit, no repeats), and history.txt is rewritten.
void add_to_history(ServerBrowser& browser, const SocketAddress& address);

}  // namespace varlo
