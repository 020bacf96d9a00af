#pragma once

// What the client's main loop uses of the server browser: its state with
// the favourites and history lists, the known servers and what they said of
// themselves, the query socket and the running list fetch; the reading of
// those lists, and the first query to a server. Entry points: ServerBrowser,
// ServerEntry, ServerInfo, ServerListResult, create_server_browser,
// query_server_info, read_server_list_file, write_server_list_file,
// add_to_history.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/channel.hpp"
#include "net/udp_socket.hpp"
#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "server/backend/account_records.hpp"

namespace varlo {

// What a server's last "info" answer said of it.
struct ServerInfo {
    std::string name;  // at most 48 characters
    std::string map;
    std::string mode;
    std::string netmode;
    std::string version;
    std::uint32_t players = 0;
    std::uint32_t max = 0;
    std::uint32_t tick = 0;
    bool ranked = false;
    bool password = false;
    friend bool operator==(const ServerInfo&, const ServerInfo&) = default;
};

// The query waiting for its answer: sent once, perhaps once again.
struct QueryInFlight {
    Instant sent_at{};  // of the latest send
    std::uint32_t number = 0;
    std::uint32_t count = 1;  // datagrams sent for this number
    friend bool operator==(const QueryInFlight&, const QueryInFlight&) = default;
};

// One server the browser knows; entries are never removed.
struct ServerEntry {
    std::optional<ServerInfo> server_info;    // none until an answer was read
    std::optional<std::chrono::nanoseconds> ping;  // from the answered send to the answer
    std::optional<QueryInFlight> query;       // none: not asked, answered or given up
    bool listed = false;                      // in the latest master list
    bool official = false;                    // the master list marks it official
};

// The one result of a list fetch: the backend's servers, or the failure
// text the browser shows as its status.
using ServerListResult = Result<std::vector<Listed>>;

struct ServerBrowser {
    std::vector<SocketAddress> favourites;  // file order, duplicates kept
    std::vector<SocketAddress> history;     // newest first
    // The running fetch's channel, dropped when its one result arrived.
    std::optional<Channel<ServerListResult>> list_fetch;
    std::string status;
    std::unordered_map<SocketAddress, ServerEntry, SocketAddressHash> entries;
    std::optional<UdpSocket> query_socket;
    std::uint32_t query_counter = 0;
    bool game_menu_shown = false;
    bool window_open = false;
};

// The browser with both lists, the query socket (or none) and the query
// counter seeded from the process id.
ServerBrowser create_server_browser(std::vector<SocketAddress> favourites, std::vector<SocketAddress> history,
                                    std::optional<UdpSocket> query_socket, std::uint32_t process_id);

// Asks the server about itself with the next query number: the padded
// "getinfo" goes to the address from the query socket (a failed send is
// ignored) and the entry, made when new, records the query as sent once at
// `now`; its info, ping and list marks stay. Nothing without a query socket.
void query_server_info(ServerBrowser& browser, const SocketAddress& address, Instant now);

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
