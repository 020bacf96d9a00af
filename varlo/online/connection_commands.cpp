/*
 * Turns typed commands into changes of ClientApp, texts to the server or requests to the account
 * thread. A signed-in join runs connect twice: the first pass asks for a ticket and leaves a
 * PendingJoin, and the queued second pass finds a PreparedConnect and opens the connection.
 * disconnect ends whichever stage it meets: a local game, a waiting join, a demo or a connection.
 * Both swap server_view for an empty one before they close the old session.
 */
#include "varlo/online/connection_commands.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "common/output.hpp"
#include "common/text.hpp"
#include "common/version_tag.hpp"
#include "net/udp_socket.hpp"
#include "varlo/account/account_messages.hpp"
#include "varlo/browser/server_lists.hpp"
#include "varlo/demo/demo_list.hpp"
#include "varlo/demo/demo_recording.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/dispatch_helpers.hpp"
#include "varlo/online/voice_step.hpp"

namespace varlo {

namespace {

constexpr std::string_view spectator_suffix = " (spectator)";

void print(ClientApp& app, std::string_view line) { console_print_str(app.console, line); }

std::string joined_words(std::span<const std::string> words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}


void send_account(ClientApp& app, AccountRequest request) {
    send_account_request(app.account.requests, std::move(request), app.console[app.cvars.cl_backend].value);
}

// A client is in the view from the moment it is opened, so its presence alone may still mean
// connecting.
bool on_server(const ClientApp& app) {
    const NetClient* client = online_client(app.server_view);
    return client != nullptr && client->is_connected();
}

void connect(ClientApp& app, const GameCommand& command) {
    if (command.args.empty()) {
        print(app, "usage: connect <address[:port]>");
        return;
    }
    const std::string& address = command.args.front();
    // Set only when empty, so the second pass of a join that waited for its ticket keeps the time
    // of the first.
    if (!app.connect_started) app.connect_started = app.frame_start;
    KeyPair keys;
    std::optional<std::string> ticket;
    // Takes the prepared keys out of the app, so they serve one connect only. The ticket was
    // requested with their public key, so the two must be used together; a fresh pair would not be
    // the one it was asked for.
    if (std::optional<PreparedConnect> prepared = std::exchange(app.prepared_connect, std::nullopt)) {
        keys = prepared->keys;
        ticket = std::move(prepared->ticket);
    } else if (app.signed_in) {
        print(app, "asking the backend for a join ticket...");
        keys = generate_keypair();
        send_account(app, AccountRequest(AccountRequest::JoinTicket{keys.public_key}));
        // Past this deadline the join goes ahead without a ticket. Until then the return below
        // leaves server_view alone, so the present session carries on while the backend is asked.
        app.pending_join = PendingJoin{address, keys, app.frame_start + join_ticket_wait};
        app.awaiting_join_ticket = true;
        return;
    } else {
        keys = generate_keypair();
    }
    // The old session ends before the new connection is tried, so when opening fails the app is
    // left with an empty view, not back on its former server.
    ServerView old = std::exchange(app.server_view, ServerView{});
    if (has_source(old)) disconnect_all(old, app.frame_start);
    restart_voice_streams(app.voice);
    const std::string name = app.console[app.cvars.name].value;
    Result<NetClient> opened = NetClient::open(address, name, version_tag, keys,
                                               ticket ? std::optional<std::string_view>(*ticket) : std::nullopt);
    if (!opened) {
        print(app, fmt::format("can't connect to {}: {}", address, opened.error()));
        return;
    }
    const SocketAddress server = opened->server();
    print(app, fmt::format("connecting to {}...", socket_address_text(server)));
    add_to_history(app.browser, server);
    if (std::optional<std::string> finished = finish_recording(app.recorder)) print(app, *finished);
    // A recording, a replay or a fight holds one session: nothing of the
    // server before (its texts, segments, fights) carries into this one.
    reset_demo_state(app.recorder, app.frame_start);
    forget_predicted_hits(app.beams);
    // Read after finish_recording, so that the demo just closed can be in the list.
    app.demo_listing = DemoListing{list_demos()};
    app.server_view = new_server_view(std::move(*opened), app.frame_start);
}

void disconnect(ClientApp& app, const GameCommand&) {
    // A local game is left only when no server or demo is attached; otherwise that source goes
    // first and the local game stays marked as running until another disconnect.
    if (!has_source(app.server_view) && app.launch.menu_requested && app.local_game_running) {
        app.console_keys.open = false;
        print(app, "left the game");
        app.local_game_running = false;
        return;
    }
    const std::optional<Instant> started = std::exchange(app.connect_started, std::nullopt);
    ServerView view = std::exchange(app.server_view, ServerView{});
    restart_voice_streams(app.voice);
    if (!has_source(view)) {
        if (!started) {
            print(app, "not connected");
        } else {
            // With pending_join gone, a ticket that arrives late is ignored and the deadline no
            // longer starts a connect.
            app.pending_join.reset();
            app.awaiting_join_ticket = false;
            print(app, "stopped joining");
        }
        return;
    }
    // A demo returns before disconnect_all, as there is no server to take leave of; the view
    // itself ends with this scope.
    if (watching_demo_source(view)) {
        app.held = {};
        if (app.launch.menu_requested) app.console_keys.open = false;
        print(app, "demo stopped");
        app.wheel_jump = false;
        return;
    }
    disconnect_all(view, app.frame_start);
    if (app.launch.menu_requested) app.console_keys.open = false;
    print(app, "disconnected");
}

void say(ClientApp& app, const GameCommand& command) {
    if (watching_demo_source(app.server_view)) {
        print(app, "can't chat in a demo");
    } else if (!on_server(app)) {
        print(app, "not on a server: chat goes to the players on a server");
    } else if (command.args.empty()) {
        print(app, "usage: say <text>");
    } else {
        send_server_text(app, fmt::format("say {}", joined_words(command.args)));
    }
}

VoteSource vote_source(const ClientApp& app) {
    if (watching_demo_source(app.server_view)) return VoteSource::demo;
    if (on_server(app)) return VoteSource::connected;
    // on_server has already failed here, so a client that exists is one without a finished
    // connection.
    return online_client(app.server_view) != nullptr ? VoteSource::connecting : VoteSource::none;
}

void vote(ClientApp& app, const GameCommand& command) {
    const VoteCommandResult result = vote_command(app.server_view.vote, vote_source(app), command.args);
    if (result.line) print(app, *result.line);
    if (result.send) send_server_text(app, *result.send);
}

void callvote(ClientApp& app, const GameCommand& command) {
    // Turns away an empty view and a client still connecting. A source with no online client
    // passes, gets as far as the usage check and stops at the on_server test below, so nothing is
    // sent for it.
    if (!has_source(app.server_view) || (online_client(app.server_view) != nullptr && !on_server(app))) {
        print(app, "not on a server: vote kicks are for servers");
        return;
    }
    if (command.args.size() != 2 || command.args.front() != "kick") {
        print(app, "usage: callvote kick <client number>");
        return;
    }
    if (!on_server(app)) return;
    const std::string& word = command.args[1];
    send_server_text(app, fmt::format("callvote kick {}", word));
    remember_callvote_kick(app.server_view.vote, word);
}

void mute(ClientApp& app, const GameCommand& command) {
    // The words are joined again, so a name with spaces works without quotes.
    print(app, command.args.empty() ? muted_list_text(app) : mute_player(app, joined_words(command.args)));
}

void unmute(ClientApp& app, const GameCommand& command) {
    print(app,
          command.args.empty() ? std::string("usage: unmute <name>") : unmute_player(app, joined_words(command.args)));
}

void leaderboard(ClientApp& app, const GameCommand& command) {
    const std::optional<std::string_view> first =
        command.args.empty() ? std::nullopt : std::optional<std::string_view>(command.args.front());
    send_account(app, AccountRequest(AccountRequest::Leaderboard{"lgduel", leaderboard_limit(first), true}));
}

}  // namespace

std::string mute_player(ClientApp& app, std::string_view name) {
    const std::string lowered = unicode_lower(name);
    // Entries are kept lower-cased and unique, so muting Bob and then BOB leaves the single entry
    // bob.
    if (std::ranges::find(app.mute_list, lowered) == app.mute_list.end()) app.mute_list.push_back(lowered);
    std::erase_if(app.chat_log, [&](const ChatEntry& entry) {
        std::string_view sender = entry.name;
        // A spectator's chat entry carries the mark in its name: "Bob (spectator)" is cut to
        // "Bob", which then matches a muted bob.
        if (sender.ends_with(spectator_suffix)) sender.remove_suffix(spectator_suffix.size());
        return ascii_lower(sender) == ascii_lower(lowered);
    });
    return fmt::format("muted {} (chat and voice) until you close the game", lowered);
}

std::string unmute_player(ClientApp& app, std::string_view name) {
    const std::string lowered = unicode_lower(name);
    // The erase returns how many entries went, so one pass both finds and removes. The name must
    // be lowered just as in mute_player, or it would miss its entry.
    if (std::erase(app.mute_list, lowered) == 0) return fmt::format("{} isn't muted", lowered);
    return fmt::format("unmuted {}", lowered);
}

std::string muted_list_text(const ClientApp& app) {
    if (app.mute_list.empty()) return "nobody is muted";
    return fmt::format("muted: {}", fmt::join(app.mute_list, ", "));
}

void add_connection_commands(GameCommandHandlers& handlers) {
    handlers["connect"] = connect;
    handlers["disconnect"] = disconnect;
    handlers["say"] = say;
    handlers["vote"] = vote;
    handlers["callvote"] = callvote;
    handlers["mute"] = mute;
    handlers["unmute"] = unmute;
    handlers["login"] = [](ClientApp& app, const GameCommand&) {
        send_account(app, AccountRequest(AccountRequest::SignIn{}));
    };
    handlers["logout"] = [](ClientApp& app, const GameCommand&) {
        send_account(app, AccountRequest(AccountRequest::SignOut{}));
    };
    handlers["leaderboard"] = leaderboard;
}

}  // namespace varlo
