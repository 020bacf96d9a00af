#pragma once

// The account thread's calls of the backend: each one's method, path,
// headers and body, the record read from its reply, and how a failure is
// told apart and described. Entry points: get_me, post_logout,
// post_join_ticket, get_leaderboard, post_steam_sign_in, post_browser_start,
// get_browser_sign_in, the bodies ticket_request_body and
// steam_sign_in_body, BackendFailure and describe_backend_error.
//
// Every call goes through the thread's HttpAgent, so it has the agent's
// checked certificates, its connect and total time limits (a silent backend
// cannot hold the thread for ever), its 10 MiB body cap and its refusal of
// plain http to anything but loopback.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/crypto.hpp"
#include "server/backend/account_records.hpp"
#include "server/backend/http_agent.hpp"

namespace varlo {

// How a call failed: a reply whose status is outside 200 to 299, or no
// usable exchange at all (no connection, a time-out, a body that broke off,
// went over the cap or does not read as the record).
struct BackendFailure {
    std::optional<int> status;  // for a status failure
    // The HTTP client's own words: "the backend said {}" for a status
    // failure, else the agent's failure text or "bad reply: {}" with the
    // record reader's.
    std::string description;
    // The host name was not found, no connection could be made, or the
    // connection failed while in use.
    bool unreachable = false;

    friend bool operator==(const BackendFailure&, const BackendFailure&) = default;
};

template <typename T>
using BackendResult = std::expected<T, BackendFailure>;

// "the backend said {}" for a status failure, "can't reach the varlo
// backend" when the backend was unreachable, else the description.
std::string describe_backend_error(const BackendFailure& failure);

// GET {base}/me with "Authorization: Bearer {token}".
BackendResult<Me> get_me(HttpAgent& agent, std::string_view base, std::string_view token);

// POST {base}/auth/logout with the bearer and no body; only the status counts.
BackendResult<void> post_logout(HttpAgent& agent, std::string_view base, std::string_view token);

// {"key":"K"} or {"key":"K","hwid":"H"}: K the key as 64 lower-case hex
// digits, H the hardware id.
std::string ticket_request_body(const Key32& key, const std::optional<std::string>& hardware_id);

// POST {base}/auth/ticket with the bearer and a ticket_request_body as
// "application/json".
BackendResult<JoinTicket> post_join_ticket(HttpAgent& agent, std::string_view base, std::string_view token,
                                           std::string_view body);

// GET {base}/ranked/{mode}/leaderboard?limit={limit}, with the bearer only
// when a token is given.
BackendResult<Leaderboard> get_leaderboard(HttpAgent& agent, std::string_view base, std::string_view mode,
                                           std::uint32_t limit, std::optional<std::string_view> token);

// The Steam sign-in body, in its indented layout with no line feed at the
// end: "{\n  \"steam_id\": \"{id}\",\n  \"ticket\": \"{hex}\"\n}".
std::string steam_sign_in_body(std::uint64_t steam_id, std::span<const std::uint8_t> ticket);

// POST {base}/auth/steam with a steam_sign_in_body as
// "application/json; charset=utf-8" and no bearer.
BackendResult<SignedIn> post_steam_sign_in(HttpAgent& agent, std::string_view base, std::string_view body);

// POST {base}/auth/browser with no body and no bearer.
BackendResult<BrowserStart> post_browser_start(HttpAgent& agent, std::string_view base);

// GET {base}/auth/browser/{code}.
BackendResult<SignedIn> get_browser_sign_in(HttpAgent& agent, std::string_view base, std::string_view code);

}  // namespace varlo
