/*
 * Sets up the server browser's state and keeps its address lists in text files in the data folder,
 * one address per line. Lists read from disk can be handed to create_server_browser, and
 * add_to_history then changes the history in memory and rewrites its file at once.
 */
#include <algorithm>
#include <string>

#include "common/data_folder.hpp"
#include "common/text.hpp"
#include "net/server_address.hpp"
#include "platform/file_io.hpp"
#include "varlo/seams/browser.hpp"

namespace varlo {

ServerBrowser create_server_browser(std::vector<SocketAddress> favourites, std::vector<SocketAddress> history,
                                    std::optional<UdpSocket> query_socket, std::uint32_t process_id) {
    ServerBrowser browser;
    browser.favourites = std::move(favourites);
    browser.history = std::move(history);
    browser.query_socket = std::move(query_socket);
    // query_server_info raises the counter before using it, so a process id of 4120 gives the
    // first query the number 4121.
    browser.query_counter = process_id;
    return browser;
}

std::vector<SocketAddress> read_server_list_file(std::string_view name) {
    Result<std::string> text = read_whole_file(data_folder() / name);
    // A file that can't be read or isn't valid UTF-8 counts as an empty list as a whole.
    if (!text || !is_valid_utf8(*text)) return {};
    std::vector<SocketAddress> addresses;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack its newline: "a\nb" gives "a", then "b" with end at npos, and the
        // emptied rest ends the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (std::optional<SocketAddress> address = parse_socket_address(trim_white_space(line))) {
            addresses.push_back(*address);
        }
    }
    return addresses;
}

void write_server_list_file(std::string_view name, const std::vector<SocketAddress>& addresses) {
    std::string text;
    for (const SocketAddress& address : addresses) {
        text += socket_address_text(address);
        text += '\n';
    }
    (void)replace_file_contents(data_folder() / name, text);
}

void add_to_history(ServerBrowser& browser, const SocketAddress& address) {
    // Removing the address first moves a known server to the front instead of listing it twice.
    std::erase(browser.history, address);
    browser.history.insert(browser.history.begin(), address);
    // Cuts everything past the limit, since a list read from a file may be longer by more than
    // one.
    if (browser.history.size() > history_limit) {
        browser.history.erase(browser.history.begin() + static_cast<std::ptrdiff_t>(history_limit),
                              browser.history.end());
    }
    write_server_list_file("history.txt", browser.history);
}

}  // namespace varlo
