#pragma once

// The server browser's state for the whole run: the servers it knows and
// what each said of itself, the player's favourites and history, the filters,
// source tab and sort of the screen, the query socket and the running list
// fetch and name lookup. The main loop makes one with create_server_browser
// at start-up; everything else reads and changes it on the main thread.
// Entry points: ServerBrowser, ServerSource,
// BrowserColumn, BrowserFilters, ServerListFile, create_server_browser,
// add_entry; the table and its entries are in server_table.hpp.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.hpp"
#include "net/udp_socket.hpp"
#include "platform/instant.hpp"
#include "platform/loop_clock.hpp"
#include "platform/result.hpp"
#include "server/backend/account_records.hpp"
#include "varlo/browser/server_table.hpp"

namespace varlo {

// Which servers the screen shows: the master list's two kinds, or the
// player's own lists.
enum class ServerSource : std::uint8_t { official = 0, community = 1, favourites = 2, history = 3 };

// The list's columns, in screen order.
enum class BrowserColumn : std::uint8_t { pw = 0, name, map, mode, players, ping, tick, netmode, ranked };

// The player's filters; the empty, 0 or false value of each lets every
// server through.
struct BrowserFilters {
    std::string mode;      // exactly this mode
    std::string map_text;  // the map's name contains this, letter case aside
    std::string netmode;   // exactly this netmode
    std::uint32_t max_ping = 0;
    std::uint32_t tick = 0;
    bool not_full = false;
    bool not_empty = false;
    bool ranked_only = false;
    bool no_password = false;
    friend bool operator==(const BrowserFilters&, const BrowserFilters&) = default;
};

// The one result of a master-list fetch: the backend's records, or the
// status text that tells the player why there is none.
using ServerListResult = Result<std::vector<Listed>>;

// How a typed host name becomes addresses; the system's resolver in the
// program, a script of the test's own in tests, which must not ask a name
// server elsewhere.
using AddressLookup = std::function<Result<std::vector<SocketAddress>>(std::string_view address_text)>;

// A typed host name being looked up on a worker thread.
struct PendingLookup {
    std::string typed;  // as typed, trimmed, without the added port
    Channel<Result<std::vector<SocketAddress>>> result;
};

// What reading favourites.txt or history.txt gave.
struct ServerListFile {
    std::vector<SocketAddress> addresses;
    // The system's reason when the file exists yet cannot be read. Such a
    // file is never written over in this run, so the servers it holds are
    // not lost to the next change of the list.
    std::optional<std::string> unreadable;
};

struct ServerBrowser {
    std::optional<Channel<ServerListResult>> list_fetch;  // while a master-list fetch runs
    BrowserFilters filters;
    std::vector<SocketAddress> favourites;  // file order, repeats kept
    std::vector<SocketAddress> history;     // newest first, at most 30
    std::string status;
    std::string add_text;      // the "ip:port" field of the favourites tab
    std::string backend_base;  // as last given to refresh_server_list
    std::optional<SocketAddress> selected;
    ServerTable entries;
    std::optional<UdpSocket> socket;  // none when it could not be opened
    std::uint32_t query_counter = 0;  // the last query number handed out
    BrowserColumn sort_column = BrowserColumn::ping;
    bool sort_descending = false;
    bool window_open = false;
    bool in_main_menu = false;
    ServerSource source = ServerSource::official;

    // Where a query's send time comes from: the client's clock.
    LoopClock* clock = nullptr;
    AddressLookup lookup_address;
    std::optional<PendingLookup> lookup;  // a typed host name on its way
    // A list whose file could not be read is kept in memory only.
    bool favourites_file_kept = false;
    bool history_file_kept = false;
    // Lines for the console, taken by the main loop each frame: a list file
    // that could not be read or written.
    std::vector<std::string> console_lines;
};

// The browser at start-up: both lists (a file that could not be read noted
// for the console and never rewritten), the socket or none, the query
// counter seeded with the process id, sort by ping ascending on the official
// tab, every text empty, no entry and no fetch. Queries read `clock` when
// they are sent, and typed host names go to the system's resolver.
ServerBrowser create_server_browser(ServerListFile favourites, ServerListFile history,
                                    std::optional<UdpSocket> socket, std::uint32_t process_id, LoopClock& clock);

// The entry of the address, made with nothing known when there is none.
ServerEntry& add_entry(ServerBrowser& browser, const SocketAddress& address);

}  // namespace varlo
