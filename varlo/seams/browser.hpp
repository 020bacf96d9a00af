#pragma once

// What the client's main loop uses of the server browser: its state with
// the favourites and history lists and the query socket, and the reading of
// those lists. Entry points: ServerBrowser, create_server_browser,
// read_server_list_file.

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

}  // namespace varlo
