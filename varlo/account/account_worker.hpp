#pragma once

// The account thread's state and its request loop: every AccountRequest
// carried out to its end against the backend, the stored token kept up to
// date, and every outcome turned into AccountReply messages (all text for
// the player as Print replies; this thread never touches the console).
// Entry points: AccountSeams (built_in_account_seams), AccountWorker,
// account_worker, carry_out, forget_session.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel.hpp"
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
    // Deletes the stored token; any failure is ignored.
    std::function<void()> delete_session;
    // The hardware id (64 lower-case hex digits), computed once; none when
    // no source gives one.
    std::function<std::optional<std::string>()> compute_hardware_id;
    // The sign-in with the base address; it sends its own replies.
    std::function<void(AccountWorker& worker, std::string_view base)> sign_in;
};

// Reply to a sign-in in a build that has none.
inline constexpr std::string_view sign_in_missing_text = "sign-in didn't work: not in this build yet";

// This build's seams: Steam from the program's folder, then the system's
// search path; the session file of the data folder; the machine's hardware
// id; a sign-in that answers sign_in_missing_text.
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
