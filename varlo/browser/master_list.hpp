#pragma once

// The master list: a refresh fetches "{base}/servers" from the backend on a
// worker thread of its own and asks the favourites and the history again;
// the main loop takes the one result a frame later or so, marks the listed
// servers and asks each of them.
// Entry points: refresh_server_list, fetch_server_list, take_server_list,
// server_list_url, listed_servers_asked.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "server/backend/http_agent.hpp"
#include "varlo/browser/server_browser.hpp"

namespace varlo {

// A list may hold some 250,000 records within its 10 MiB; asking them all
// in one frame would freeze it and send 150 MB of queries wherever the list
// points, so only the first ones are taken.
inline constexpr std::size_t listed_servers_asked = 4096;

// "{}/servers" with every '/' at the end of the base removed.
std::string server_list_url(std::string_view backend_base);

// Keeps the base as given, starts a fetch of its list on a new unnamed
// thread that nothing waits for (the fetch it replaces is told to give up
// and its result is never read), shows "getting the server list...", then
// asks every favourite and every server of the history, in that order.
// `time_limit` bounds the whole fetch.
void refresh_server_list(ServerBrowser& browser, std::string_view backend_base,
                         std::chrono::nanoseconds time_limit = backend_time_limit);

// The worker: GETs the address with its own agent (checked certificates,
// no redirects, at most 10 MiB), giving up when the time limit passes or the
// receiving end is closed, and sends the records or the failure text:
// "the master server said {}" for a status of 400 and up, "can't reach the
// master server" for anything else. A send nobody receives is dropped.
void fetch_server_list(const std::string& url, const Channel<ServerListResult>& result,
                       std::chrono::nanoseconds time_limit);

// The running fetch's result, when it has come: a failure becomes the
// status; records mark their readable addresses listed (every other entry
// not), set official and ask each, the first listed_servers_asked only, and
// the status counts every record, "{} servers listed", with
// " (the first 4096 asked)" when some were left.
void take_server_list(ServerBrowser& browser);

}  // namespace varlo
