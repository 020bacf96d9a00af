#pragma once

// The account thread's state and its request loop: every AccountRequest
// carried out to its end against the backend, the stored token kept up to
// date, and every outcome turned into AccountReply messages (all text for
// the player as Print replies; this thread never touches the console).
// Entry points: AccountSeams (built_in_account_seams), AccountWorker,
// account_worker, carry_out, save_session, forget_session.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel.hpp"
#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "server/backend/account_records.hpp"
#include "server/backend/http_agent.hpp"
#include "varlo/account/account_messages.hpp"
#include "varlo/account/steam_client.hpp"

namespace varlo {

struct AccountWorker;

// What the account thread takes from the parts around it, each behind one
// call so that tests (and the parts still to come) can stand in for it.
struct AccountSeams {
    // Starts Steam once, at start-up; none runs the client without it.
    std::function<std::optional<SteamClient>()> start_steam;
    // The stored sign-in token, read once at start-up; none without one.
    std::function<std::optional<std::string>()> read_session;
    // Writes a new token into the stored sign-in and into `stored_token`
    // (which holds it whether or not the write worked); the console line for
    // a failed write, else none.
    std::function<std::optional<std::string>(std::optional<std::string>& stored_token, std::string token)>
        write_session;
    // Deletes the stored token; any failure is ignored.
    std::function<void()> delete_session;
    // The hardware id (64 lower-case hex digits), computed once; none when
    // no source gives one.
    std::function<std::optional<std::string>()> compute_hardware_id;
    // The sign-in with the base address; it sends its own replies.
    std::function<void(AccountWorker& worker, std::string_view base)> sign_in;
    // The monotonic clock and the sleep of the sign-in's two waits (for
    // Steam's ticket and for the browser).
    std::function<Instant()> now;
    std::function<void(std::chrono::nanoseconds)> sleep;
    // Opens a checked address in the player's browser without waiting for
    // it; the failure is the system's text.
    std::function<Status(std::string_view address)> open_page;
};

// This build's seams: Steam from the program's folder, then the system's
// search path; the session file of the data folder; the machine's hardware
// id; the Steam sign-in going on to the browser; the steady clock and the
// thread's own sleep; the desktop's opener for the page.
AccountSeams built_in_account_seams();

// The account thread's state, owned by that thread alone.
struct AccountWorker {
    AccountWorker(Channel<AccountReply> replies, AccountSeams seams);
    // Closes the reply channel from this side: the main loop still takes what
    // is queued, then sees it closed.
    ~AccountWorker();
    AccountWorker(const AccountWorker&) = delete;
    AccountWorker& operator=(const AccountWorker&) = delete;

    // Sends one reply; one the main loop is no longer there for is dropped.
    void reply(AccountReply message) const;

    Channel<AccountReply> replies;
    std::optional<std::string> token;         // the stored sign-in token
    std::optional<std::string> hardware_id;   // fixed at start-up
    std::optional<SteamClient> steam;         // present only when Steam started
    HttpAgent agent;                          // the thread's one HTTP client
    AccountSeams seams;
};

// Stores a sign-in's token (in the file and the worker) and tells the main
// loop: a Print when the file could not be written, then SignedIn with the
// account's name either way.
void save_session(AccountWorker& worker, SignedIn signed_in);

// Drops the token from the worker and deletes the stored one.
void forget_session(AccountWorker& worker);

// Carries one request out to its end against the base it came with,
// sending its replies as it goes.
void carry_out(AccountWorker& worker, const AccountTask& task);

// The request loop: waits at most 0.1 s for a request, carries it out, pumps
// Steam's callbacks (after every request and every empty wait), and returns
// once the channel is closed and drained (requests queued before the close
// are still carried out), dropping the worker.
void account_worker(std::unique_ptr<AccountWorker> worker, Channel<AccountTask> requests);

}  // namespace varlo
