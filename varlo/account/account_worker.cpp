/*
 * Serves the account requests one at a time on a single thread. account_worker takes a task from
 * the channel, carry_out picks the handler by the request's type, and the handler calls the
 * backend at the task's base address and queues its replies. The handlers share the worker, whose
 * token decides whether a call can be made for a signed-in player. Steam's callbacks run between
 * requests, so a slow backend call delays them. built_in_account_seams ties the worker to the real
 * files, Steam, clock and browser.
 */
#include "varlo/account/account_worker.hpp"

#include <chrono>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "platform/web_page.hpp"
#include "server/backend/backend_requests.hpp"
#include "varlo/account/backend_calls.hpp"
#include "varlo/account/leaderboard_lines.hpp"
#include "varlo/account/records/hardware_id.hpp"
#include "varlo/account/records/session_file.hpp"
#include "varlo/account/steam_sign_in.hpp"

namespace varlo {
namespace {

using Request = AccountRequestKinds;
using Reply = AccountReplyKinds;

// How long one wait for a request lasts before Steam is pumped again.
constexpr auto request_wait = std::chrono::milliseconds(100);

// A backend's text in a console line: no control characters, at most 300
// characters, so a reply cannot end the line or forge another.
std::string shown(std::string_view text) { return log_safe_reply(text); }

// Tries the ways to be signed in by order: the saved token first, then Steam, and only when
// neither is there is the player told to type login.
void check_session(AccountWorker& worker, const std::string& base) {
    bool backend_answered = false;
    if (worker.token) {
        BackendResult<Me> me = get_me(worker.agent, base, *worker.token);
        if (me) {
            worker.reply(Reply::SignedIn{me->name});
            return;
        }
        // The status is optional, and an empty one also differs from 401, so a time-out or an
        // unreadable reply ends here just as a 500 does. The token is kept in these cases, because
        // only a 401 counts as the backend refusing it.
        if (me.error().status != 401) {
            worker.reply(Reply::BackendUnreachable{});
            worker.reply(Reply::Print{fmt::format(
                "can't reach the varlo backend ({}). you can still play offline and on lan", shown(me.error().description))});
            return;
        }
        forget_session(worker);
        backend_answered = true;
    }
    if (worker.steam) {
        worker.seams.sign_in(worker, base);
        return;
    }
    worker.reply(Reply::Print{"not signed in. type login to sign in through steam in your browser"});
    worker.reply(Reply::SignedOut{backend_answered});
}

void sign_out(AccountWorker& worker, const std::string& base) {
    if (!worker.token) {
        worker.reply(Reply::Print{"not signed in"});
        return;
    }
    // The backend has to be told first: the call needs the token that forget_session drops.
    BackendResult<void> told = post_logout(worker.agent, base, *worker.token);
    if (!told) {
        worker.reply(Reply::Print{fmt::format("couldn't reach the backend ({}); signed out on this pc only",
                                              shown(describe_backend_error(told.error())))});
    }
    // Runs after a failed call as well, so this machine is signed out whatever the backend said.
    forget_session(worker);
    worker.reply(Reply::Print{"signed out"});
    worker.reply(Reply::SignedOut{told.has_value()});
}

// Each path sends exactly one Ticket reply, an empty one when there is no ticket, so a join that
// waits for the answer is not left hanging by a failure.
void join_ticket(AccountWorker& worker, const std::string& base, const Request::JoinTicket& request) {
    if (!worker.token) {
        worker.reply(Reply::Ticket{std::nullopt});
        return;
    }
    const std::string body = ticket_request_body(request.key, worker.hardware_id);
    BackendResult<JoinTicket> ticket = post_join_ticket(worker.agent, base, *worker.token, body);
    if (ticket) {
        worker.reply(Reply::Ticket{std::move(ticket->ticket)});
        return;
    }
    worker.reply(Reply::Print{fmt::format("couldn't get a sign-in ticket ({}); joining as not signed in",
                                          shown(describe_backend_error(ticket.error())))});
    worker.reply(Reply::Ticket{std::nullopt});
}

void leaderboard(AccountWorker& worker, const std::string& base, const Request::Leaderboard& request) {
    std::optional<std::string_view> token;
    // This is a view into the worker's own string, not a copy, so worker.token must stay unchanged
    // until the call below has returned.
    if (worker.token) token = *worker.token;
    BackendResult<Leaderboard> board = get_leaderboard(worker.agent, base, request.mode, request.limit, token);
    if (!board) {
        // A refresh for the menu fails silently: the menu keeps the board it has.
        if (request.print)
            worker.reply(Reply::Print{fmt::format("can't get the leaderboard ({})", shown(board.error().description))});
        return;
    }
    if (request.print) {
        for (std::string& line : leaderboard_lines(request.mode, *board)) worker.reply(Reply::Print{std::move(line)});
    }
    // The board is moved out last, since leaderboard_lines above still reads it.
    worker.reply(Reply::Leaderboard{std::move(*board)});
}

}  // namespace

AccountSeams built_in_account_seams() {
    AccountSeams seams;
    seams.start_steam = [] {
        const std::vector<std::filesystem::path> folders = steam_library_folders();
        return start_steam(folders);
    };
    // The data folder is read at each use: the environment decides it.
    seams.read_session = [] { return read_session(data_folder()); };
    seams.write_session = [](std::optional<std::string>& stored_token, std::string token) {
        return save_session(data_folder(), stored_token, std::move(token));
    };
    seams.delete_session = [] { delete_session_file(data_folder()); };
    seams.compute_hardware_id = [] { return compute_hardware_id(); };
    seams.sign_in = steam_sign_in;
    seams.now = [] { return Clock::now(); };
    seams.sleep = [](std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); };
    // Callers need only success or the error text, so the number that open_web_page gives on
    // success is dropped.
    seams.open_page = [](std::string_view address) -> Status {
        Result<std::uint32_t> opened = open_web_page(address);
        if (!opened) return failure(opened.error());
        return {};
    };
    return seams;
}

AccountWorker::AccountWorker(Channel<AccountReply> reply_channel, AccountSeams account_seams)
    : replies(std::move(reply_channel)), agent(backend_agent()), seams(std::move(account_seams)) {}

// Runs when account_worker returns, because that function owns the worker through its parameter.
AccountWorker::~AccountWorker() { replies.close(); }

void AccountWorker::reply(AccountReply message) const { (void)replies.send(std::move(message)); }

// The seam gets the worker's token by reference together with the new one, and returns text only
// when there is a problem to show. That text is printed and SignedIn still follows, so a failed
// save does not cancel the sign-in.
void save_session(AccountWorker& worker, SignedIn signed_in) {
    if (std::optional<std::string> failed = worker.seams.write_session(worker.token, std::move(signed_in.token)))
        worker.reply(Reply::Print{std::move(*failed)});
    worker.reply(Reply::SignedIn{std::move(signed_in.name)});
}

// The copy in memory is cleared first and in any case; the deletion of the stored one reports
// nothing back.
void forget_session(AccountWorker& worker) {
    worker.token.reset();
    worker.seams.delete_session();
}

void carry_out(AccountWorker& worker, const AccountTask& task) {
    std::visit(
        [&](const auto& request) {
            using Kind = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<Kind, Request::CheckSession>) {
                check_session(worker, task.base);
            } else if constexpr (std::is_same_v<Kind, Request::SignIn>) {
                worker.seams.sign_in(worker, task.base);
            } else if constexpr (std::is_same_v<Kind, Request::SignOut>) {
                sign_out(worker, task.base);
            } else if constexpr (std::is_same_v<Kind, Request::JoinTicket>) {
                join_ticket(worker, task.base, request);
            } else {
                // A request kind added to the variant without its own branch stops the build here
                // instead of being handled as a leaderboard request.
                static_assert(std::is_same_v<Kind, Request::Leaderboard>);
                leaderboard(worker, task.base, request);
            }
        },
        task.request.value);
}

void account_worker(std::unique_ptr<AccountWorker> worker, Channel<AccountTask> requests) {
    for (;;) {
        // The deadline is worked out anew on each pass, so an idle thread still gets back to Steam
        // about ten times a second.
        Waited<AccountTask> waited = requests.receive_until(std::chrono::steady_clock::now() + request_wait);
        if (std::holds_alternative<ChannelClosed>(waited)) return;
        // A wait that timed out holds no task and falls through to the callbacks.
        if (const AccountTask* task = std::get_if<AccountTask>(&waited)) carry_out(*worker, *task);
        if (worker->steam) run_steam_callbacks(*worker->steam);
    }
}

}  // namespace varlo
