/*
 * Creates the server view, converts local instants to server time and closes the connections a
 * view holds.
 */
#include "varlo/online/records/server_view.hpp"

#include <chrono>

namespace varlo {

ServerView new_server_view(ViewSource source, Instant now) {
    ServerView view;
    view.source = std::move(source);
    view.created = now;
    // Starting at now makes the first command wait a full period too.
    view.last_command = now;
    view.clock_origin = now;
    return view;
}

std::optional<double> server_time(const ServerView& view, Instant at) {
    if (!view.clock_offset_set) return std::nullopt;
    // With 3 seconds since the origin and an offset of 50, the result is 53.
    return std::chrono::duration<double>(at - view.clock_origin).count() + view.clock_offset;
}

void disconnect_all(ServerView& view, Instant now) {
    if (NetClient* client = online_client(view)) client->disconnect(now);
    for (PracticeBot& bot : view.bots) {
        if (bot.connection) bot.connection->disconnect(now);
    }
}

}  // namespace varlo
