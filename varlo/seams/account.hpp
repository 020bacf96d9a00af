#pragma once

// What the client's main loop uses of the account and sign-in code: the
// requests it sends to the "account" thread, the replies it takes back
// without waiting, the thread's body and the send. The two channels are the
// seam: tests hold their far ends and record what was asked.
// Entry points: AccountLink, account_thread_main, send_account_request.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/channel.hpp"

namespace varlo {

struct CheckSession {
    bool operator==(const CheckSession&) const = default;
};
struct SignIn {
    bool operator==(const SignIn&) const = default;
};
struct SignOut {
    bool operator==(const SignOut&) const = default;
};
struct JoinTicket {
    std::array<std::uint8_t, 32> public_key{};
    bool operator==(const JoinTicket&) const = default;
};
struct LeaderboardRequest {
    bool print = false;
    std::uint32_t rows = 0;
    std::string mode;
    bool operator==(const LeaderboardRequest&) const = default;
};
using AccountRequest = std::variant<CheckSession, SignIn, SignOut, JoinTicket, LeaderboardRequest>;

// A request with the backend base address it is for.
struct AccountMessage {
    AccountRequest request;
    std::string backend;
    bool operator==(const AccountMessage&) const = default;
};

struct AccountPrint {
    std::string text;
};
struct SignedIn {
    std::string name;
};
struct SignedOut {};
struct BackendUnreachable {};
struct LeaderboardReply {
    std::vector<std::string> rows;
    std::optional<std::uint32_t> own_place;
};
struct TicketReply {
    std::optional<std::string> ticket;
};
using AccountReply = std::variant<AccountPrint, SignedIn, SignedOut, BackendUnreachable, LeaderboardReply, TicketReply>;

// The main loop's ends: it sends requests and takes replies; closing the
// request channel (at shutdown) ends the thread.
struct AccountLink {
    Channel<AccountMessage> requests;
    Channel<AccountReply> replies;
};

// The "account" thread's body: serves requests until the request channel
// closes.
void account_thread_main(Channel<AccountMessage> requests, Channel<AccountReply> replies);

// Hands the request to the thread, for the backend named by `cl_backend`'s
// text (a trailing '/' removed).
void send_account_request(const Channel<AccountMessage>& requests, AccountRequest request, std::string_view backend);

}  // namespace varlo
