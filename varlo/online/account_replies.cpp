#include "varlo/online/account_replies.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

using Reply = AccountReplyKinds;

void set_account_status(ClientApp& app, AccountStatus::State state, bool backend_answered, std::string name = {}) {
    if (app.menu_screen) app.menu_screen->account_status = AccountStatus{state, std::move(name), backend_answered};
}

// The menu's wish goes out with the frame loop's own leaderboard request.
void want_leaderboard(ClientApp& app) {
    if (app.menu_screen) {
        app.menu_screen->leaderboard_wanted = true;
    } else {
        app.leaderboard_wanted = true;
    }
}

// A key pair kept for a connection that will never open is wiped before
// it goes, so no copy of the secret outlives its use.
void drop_prepared_connect(ClientApp& app) {
    if (!app.prepared_connect) return;
    app.prepared_connect->keys.secret.fill(0);
    app.prepared_connect.reset();
}

// The pending join becomes the connection the queued connect opens.
void complete_join(ClientApp& app, std::optional<std::string> ticket) {
    PendingJoin pending = std::move(*app.pending_join);
    app.pending_join.reset();
    app.awaiting_join_ticket = false;
    drop_prepared_connect(app);
    app.prepared_connect = PreparedConnect{pending.keys, std::move(ticket)};
    app.commands.push_back(GameCommand{"connect", {pending.address}});
}

void handle(ClientApp& app, Reply::Print& reply) { console_print(app.console, std::move(reply.text)); }

void handle(ClientApp& app, Reply::SignedIn& reply) {
    std::string name = safe_account_name(reply.name);
    console_print(app.console, fmt::format("signed in as {}", name));
    set_cvar(app.console, app.cvars.name, name);
    set_account_status(app, AccountStatus::State::signed_in, true, std::move(name));
    want_leaderboard(app);
    app.signed_in = true;
}

void handle(ClientApp& app, Reply::SignedOut& reply) {
    set_account_status(app, AccountStatus::State::not_signed_in, reply.backend_answered);
    want_leaderboard(app);
    app.signed_in = false;
}

void handle(ClientApp& app, Reply::BackendUnreachable&) {
    set_account_status(app, AccountStatus::State::offline, false);
}

// A leaderboard is an answer of the backend.
void handle(ClientApp& app, Reply::Leaderboard& reply) {
    if (!app.menu_screen) return;
    app.menu_screen->last_leaderboard = std::move(reply.board);
    app.menu_screen->account_status.backend_answered = true;
}

// A ticket for a join that already went ahead without one is of no use.
void handle(ClientApp& app, Reply::Ticket& reply) {
    if (!app.pending_join) return;
    complete_join(app, std::move(reply.ticket));
}

void enforce_join_deadline(ClientApp& app) {
    if (!app.pending_join || !(app.frame_start > app.pending_join->deadline)) return;
    console_print_str(app.console, "the varlo backend didn't answer: joining as not signed in");
    complete_join(app, std::nullopt);
}

}  // namespace

std::string safe_account_name(std::string_view name) {
    const std::string text = utf8_lossy(name);
    std::string safe;
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedChar decoded = decode_utf8_at(text, offset);
        if (!is_control_char(decoded.code_point)) safe.append(text, offset, decoded.length);
        offset += decoded.length;
    }
    return safe;
}

void account_replies_step(ClientApp& app) {
    // An ended account thread reads as a quiet one: the deadline still ends
    // a pending join.
    while (std::optional<AccountReply> reply = app.account.replies.try_receive()) {
        std::visit([&app](auto& kind) { handle(app, kind); }, reply->value);
    }
    enforce_join_deadline(app);
}

}  // namespace varlo
