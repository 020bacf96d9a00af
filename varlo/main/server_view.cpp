/*
 * Starts and ends a server view: both of its times begin at the same instant, and bots that have
 * no client are skipped when disconnecting.
 */
#include "varlo/main/server_view.hpp"

namespace varlo {

ServerView new_server_view(ServerSource source, Instant now) {
    ServerView view;
    view.source = std::move(source);
    view.created = now;
    view.last_command = now;
    return view;
}

void disconnect_all(ServerView& view, Instant now) {
    if (NetClient* client = online_client(view)) client->disconnect(now);
    for (PracticeBot& bot : view.bots) {
        if (bot.client) bot.client->disconnect(now);
    }
}

}  // namespace varlo
