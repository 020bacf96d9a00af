/*
 * Keeps the favourites and the history in step with their text files, one address a line, and
 * turns typed text into favourites. A change is made in memory first and the whole file is then
 * rewritten, so a failed write costs a console line and not the change. Typed text takes one of
 * two paths that meet in finish_typed_server: a literal address goes there at once, while a host
 * name is looked up on a detached thread and its answer is taken by a later call on the main
 * thread.
 */
#include "varlo/browser/server_lists.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "common/text.hpp"
#include "net/server_address.hpp"
#include "platform/fatal.hpp"
#include "platform/file_io.hpp"
#include "varlo/browser/server_queries.hpp"

namespace varlo {

namespace {

constexpr std::string_view favourites_file = "favourites.txt";
constexpr std::string_view history_file = "history.txt";

// A list read from a file that could not be read is never written back,
// so the servers that file still holds survive this run.
void save_list(ServerBrowser& browser, std::string_view name) {
    // Every name other than favourites.txt counts as the history, so a third list would need its
    // own case here.
    const bool favourites = name == favourites_file;
    if (favourites ? browser.favourites_file_kept : browser.history_file_kept) return;
    const Status written = write_server_list_file(name, favourites ? browser.favourites : browser.history);
    if (!written) {
        browser.console_lines.push_back(
            fmt::format("can't save {}: {}", (data_folder() / name).string(), written.error()));
    }
}

// A failed lookup and one without a usable address end alike: the status says so and the typed
// text stays in its field to be corrected.
void finish_typed_server(ServerBrowser& browser, std::string_view typed,
                         const Result<std::vector<SocketAddress>>& found) {
    const std::optional<SocketAddress> address =
        found ? choose_server_address(*found) : std::optional<SocketAddress>();
    if (!address) {
        browser.status = fmt::format("{} isn't an address", typed);
        return;
    }
    // A server already among the favourites is not added or saved again, but it is still queried.
    if (std::ranges::find(browser.favourites, *address) == browser.favourites.end()) {
        browser.favourites.push_back(*address);
        save_list(browser, favourites_file);
    }
    query_server_info(browser, *address);
    browser.add_text.clear();
    browser.status = fmt::format("added {}", socket_address_text(*address));
}

}  // namespace

ServerListFile read_server_list_file(std::string_view name) {
    const std::filesystem::path path = data_folder() / name;
    Result<std::string> text = read_whole_file(path);
    if (!text) {
        std::error_code error;
        // exists must run first, as it sets the error that is then tested. A check that itself
        // fails leaves this false, so a file that may be there counts as unreadable and is not
        // overwritten.
        const bool missing = !std::filesystem::exists(path, error) && !error;
        if (missing) return {};
        return ServerListFile{.addresses = {}, .unreadable = text.error()};
    }
    ServerListFile file;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a line feed. Its npos needs this case, since npos + 1 wraps to 0
        // and the same line would be read forever.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // One damaged line costs only itself.
        if (!is_valid_utf8(line)) continue;
        if (std::optional<SocketAddress> address = parse_socket_address(trim_white_space(line))) {
            file.addresses.push_back(*address);
        }
    }
    return file;
}

Status write_server_list_file(std::string_view name, std::span<const SocketAddress> addresses) {
    std::string text;
    for (const SocketAddress& address : addresses) {
        text += socket_address_text(address);
        text += '\n';
    }
    return replace_file_contents(data_folder() / name, text);
}

void add_to_history(ServerBrowser& browser, const SocketAddress& joined) {
    // A copy: the address may be one of the history's own, which the erase
    // moves.
    const SocketAddress address = joined;
    // Erasing first moves a rejoined server to the front without a repeat: A, B, C becomes B, A, C
    // when B is joined.
    std::erase(browser.history, address);
    browser.history.insert(browser.history.begin(), address);
    // The oldest are at the end, so a 31st server pushes out the one joined longest ago.
    if (browser.history.size() > history_limit) browser.history.resize(history_limit);
    save_list(browser, history_file);
    add_entry(browser, address);
}

void add_favourite(ServerBrowser& browser) {
    if (!browser.selected) return;
    browser.favourites.push_back(*browser.selected);
    save_list(browser, favourites_file);
}

void remove_favourite(ServerBrowser& browser) {
    if (!browser.selected) return;
    // Removes every repeat of the address, since the list may hold several.
    std::erase(browser.favourites, *browser.selected);
    save_list(browser, favourites_file);
}

void add_typed_server(ServerBrowser& browser) {
    const std::string typed(trim_white_space(browser.add_text));
    const std::string with_port = with_default_port(typed);
    // A literal needs no lookup and is finished within this call; a lookup already running is left
    // alone.
    if (std::optional<SocketAddress> literal = parse_socket_address(with_port)) {
        finish_typed_server(browser, typed, std::vector{*literal});
        return;
    }
    // The resolver may take seconds; the main loop carries a game's input
    // and acknowledgements meanwhile, so it must not wait for it.
    if (browser.lookup) browser.lookup->result.close();
    PendingLookup lookup{.typed = typed, .result = {}};
    try {
        // The thread holds its own copies of the function, the text and the channel, so it never
        // reads the browser while the main thread changes it.
        std::thread([resolve = browser.lookup_address, with_port, result = lookup.result] {
            (void)result.send(resolve(with_port));
        }).detach();
    } catch (const std::system_error& error) {
        fatal(fmt::format("can't start the address lookup: {}", error.what()));
    }
    browser.lookup = std::move(lookup);
    browser.status = fmt::format("looking up {}...", typed);
}

void take_address_lookup(ServerBrowser& browser) {
    if (!browser.lookup) return;
    std::optional<Result<std::vector<SocketAddress>>> found = browser.lookup->result.try_receive();
    if (!found) return;
    // Taken out of the browser first, so the result is handled once; `done` keeps the typed text
    // alive for the call below, which only views it.
    const PendingLookup done = std::exchange(browser.lookup, std::nullopt).value();
    finish_typed_server(browser, done.typed, *found);
}

}  // namespace varlo
