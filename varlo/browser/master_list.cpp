/*
 * A refresh runs in two halves: one call starts a detached thread that fetches and reads the list,
 * and a later call on the main thread applies the single result to the browser. The two threads
 * share only a channel, so the worker never touches the browser's state. Closing that channel is
 * also how a newer refresh cancels an older one. Until a refresh has been started there is no
 * channel, and taking the result does nothing.
 */
#include "varlo/browser/master_list.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "net/server_address.hpp"
#include "platform/fatal.hpp"
#include "varlo/browser/server_queries.hpp"

namespace varlo {

namespace {

constexpr std::string_view unreachable_text = "can't reach the master server";

// The status is tested before the body, so an error reply gives its number even when its body
// could not be used.
ServerListResult fetch_result(HttpAgent& agent, const std::string& url) {
    Result<HttpReply> reply = agent.get(url);
    if (!reply) return failure(std::string(unreachable_text));
    if (reply->status >= 400) return failure(fmt::format("the master server said {}", reply->status));
    if (!reply->body) return failure(std::string(unreachable_text));
    ServerListResult records = read_server_list(*reply->body);
    if (!records) return failure(std::string(unreachable_text));
    return records;
}

}  // namespace

// A base of "host/api//" gives "host/api/servers"; an empty base, or one of slashes alone, gives
// "/servers".
std::string server_list_url(std::string_view backend_base) {
    while (!backend_base.empty() && backend_base.back() == '/') backend_base.remove_suffix(1);
    return fmt::format("{}/servers", backend_base);
}

void fetch_server_list(const std::string& url, const Channel<ServerListResult>& result,
                       std::chrono::nanoseconds time_limit) {
    HttpAgent agent = backend_agent();
    const Instant deadline = saturating_later(Clock::now(), time_limit);
    // The agent's own limits are the longest a fetch may take; a shorter
    // limit, or a newer refresh, ends it sooner.
    agent.give_up_when([&result, deadline] { return result.closed() || Clock::now() >= deadline; });
    (void)result.send(fetch_result(agent, url));
}

void refresh_server_list(ServerBrowser& browser, std::string_view backend_base, std::chrono::nanoseconds time_limit) {
    // The refresh button passes backend_base itself: the address is made
    // before the field changes.
    std::string url = server_list_url(backend_base);
    browser.backend_base = std::string(backend_base);
    Channel<ServerListResult> channel;
    try {
        // std::thread copies its arguments, so the worker's reference parameters bind to those
        // copies and not to locals that end with this call.
        std::thread(fetch_server_list, std::move(url), channel, time_limit).detach();
    } catch (const std::system_error& error) {
        fatal(fmt::format("can't start the server list fetch: {}", error.what()));
    }
    if (browser.list_fetch) browser.list_fetch->close();
    browser.list_fetch = std::move(channel);
    browser.status = "getting the server list...";
    // A copy: a query never changes the lists, but the sends must not
    // depend on that.
    std::vector<SocketAddress> own = browser.favourites;
    own.insert(own.end(), browser.history.begin(), browser.history.end());
    query_servers_info(browser, own);
}

void take_server_list(ServerBrowser& browser) {
    if (!browser.list_fetch) return;
    // Two layers: an empty optional means nothing has come yet, while the Result inside tells a
    // list from a failure.
    std::optional<ServerListResult> result = browser.list_fetch->try_receive();
    if (!result) return;
    browser.list_fetch.reset();
    // A failure returns before the marks are cleared, so servers from the last good list stay
    // listed.
    if (!*result) {
        browser.status = std::move(result->error());
        return;
    }
    const std::vector<Listed>& records = **result;
    // Entries are unmarked, not erased, so what is already known of a server outlives its place on
    // the list.
    for (auto& [address, entry] : browser.entries) entry.listed = false;
    // With 5000 records this is 4096 and the status gets its suffix; with 200 it is 200 and there
    // is none.
    const std::size_t taken = std::min(records.size(), listed_servers_asked);
    std::vector<SocketAddress> asked;
    asked.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) {
        const std::optional<SocketAddress> address = parse_socket_address(records[i].addr);
        if (!address) continue;
        ServerEntry& entry = add_entry(browser, *address);
        entry.listed = true;
        // A repeated address finds the same entry, so its last record decides this.
        entry.official = records[i].official;
        asked.push_back(*address);
    }
    query_servers_info(browser, asked);
    browser.status = fmt::format("{} servers listed", records.size());
    if (taken < records.size()) browser.status += fmt::format(" (the first {} asked)", listed_servers_asked);
}

}  // namespace varlo
