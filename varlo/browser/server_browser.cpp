/*
 * Assembles the browser's starting state from lists and an optional socket handed in by the
 * caller, and finds or makes table entries by address. The lists and the socket are moved in, so
 * the browser owns them, while the clock stays the caller's.
 */
#include "varlo/browser/server_browser.hpp"

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "net/server_address.hpp"

namespace varlo {

namespace {

// The list of a file that exists but could not be read stays in memory
// only; the console says so once.
bool kept_in_memory(ServerBrowser& browser, const ServerListFile& file, std::string_view name) {
    if (!file.unreadable) return false;
    browser.console_lines.push_back(fmt::format("can't read {}: {}; its servers are kept for this run only",
                                                (data_folder() / name).string(), *file.unreadable));
    return true;
}

}  // namespace

ServerBrowser create_server_browser(ServerListFile favourites, ServerListFile history,
                                    std::optional<UdpSocket> socket, std::uint32_t process_id, LoopClock& clock) {
    ServerBrowser browser;
    // Each call both queues the console line and gives the flag that later stops save_list from
    // writing that file.
    browser.favourites_file_kept = kept_in_memory(browser, favourites, "favourites.txt");
    browser.history_file_kept = kept_in_memory(browser, history, "history.txt");
    browser.favourites = std::move(favourites.addresses);
    browser.history = std::move(history.addresses);
    browser.socket = std::move(socket);
    browser.query_counter = process_id;
    // Only the pointer is stored, so the clock must outlive the browser.
    browser.clock = &clock;
    browser.lookup_address = [](std::string_view text) { return resolve_address_text(text); };
    return browser;
}

ServerEntry& add_entry(ServerBrowser& browser, const SocketAddress& address) { return browser.entries[address]; }

}  // namespace varlo
