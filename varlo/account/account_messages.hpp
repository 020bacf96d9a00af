#pragma once

// The messages between the client's main loop and the "account" thread,
// both ways, and the two calls the main loop makes around them. Entry
// points: AccountRequest, AccountTask, AccountReply, send_account_request,
// leaderboard_limit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/channel.hpp"
#include "common/tagged_variant.hpp"
#include "net/crypto.hpp"
#include "server/backend/account_records.hpp"

namespace varlo {

// What the main loop asks of the account thread. No request carries a reply
// address: every answer goes to the thread's one reply channel.
struct AccountRequestKinds {
    // Check the stored sign-in; the first request, sent right after the
    // thread starts.
    struct CheckSession {
        friend bool operator==(const CheckSession&, const CheckSession&) = default;
    };
    // The console command login.
    struct SignIn {
        friend bool operator==(const SignIn&, const SignIn&) = default;
    };
    // The console command logout.
    struct SignOut {
        friend bool operator==(const SignOut&, const SignOut&) = default;
    };
    // A join ticket bound to the public key of the connection about to open.
    struct JoinTicket {
        Key32 key{};
        friend bool operator==(const JoinTicket&, const JoinTicket&) = default;
    };
    // The leaderboard of a mode; with `print`, its lines as Print replies too.
    struct Leaderboard {
        std::string mode;
        std::uint32_t limit = 20;
        bool print = false;
        friend bool operator==(const Leaderboard&, const Leaderboard&) = default;
    };

    using Value = std::variant<CheckSession, SignIn, SignOut, JoinTicket, Leaderboard>;
};
using AccountRequest = TaggedVariant<AccountRequestKinds>;

// A request as it travels: with the backend base address in force when it
// was sent (cl_backend without its trailing '/'), so a change of cl_backend
// counts from the next request on.
struct AccountTask {
    AccountRequest request;
    std::string base;
};

// What the account thread tells the main loop.
struct AccountReplyKinds {
    // One console line.
    struct Print {
        std::string text;
        friend bool operator==(const Print&, const Print&) = default;
    };
    // Signed in under this account name.
    struct SignedIn {
        std::string name;
        friend bool operator==(const SignedIn&, const SignedIn&) = default;
    };
    // Not signed in. `backend_answered`: the backend answered on the way
    // (it refused the saved session, or took the logout); false when it was
    // not asked (no session, no Steam) or could not be reached.
    struct SignedOut {
        bool backend_answered = false;
        friend bool operator==(const SignedOut&, const SignedOut&) = default;
    };
    // The backend could not be reached: the client shows itself offline.
    struct BackendUnreachable {
        friend bool operator==(const BackendUnreachable&, const BackendUnreachable&) = default;
    };
    // A fresh leaderboard, in place of the one before.
    struct Leaderboard {
        varlo::Leaderboard board;
        friend bool operator==(const Leaderboard&, const Leaderboard&) = default;
    };
    // The answer to JoinTicket: the ticket as the backend sent it, or none.
    struct Ticket {
        std::optional<std::string> ticket;
        friend bool operator==(const Ticket&, const Ticket&) = default;
    };

    using Value = std::variant<Print, SignedIn, SignedOut, BackendUnreachable, Leaderboard, Ticket>;
};
using AccountReply = TaggedVariant<AccountReplyKinds>;

// Hands the request to the account thread with the base address made from
// `backend` (the text of cl_backend) by removing every '/' at its end. When
// the thread is gone the request is dropped without a word.
void send_account_request(const Channel<AccountTask>& requests, AccountRequest request, std::string_view backend);

// The limit the console command leaderboard asks for, from its first
// argument: an unsigned 32-bit decimal number with an optional leading '+';
// none or anything else gives 20; then 0 becomes 1 and above 100 becomes 100.
std::uint32_t leaderboard_limit(std::optional<std::string_view> argument);

}  // namespace varlo
