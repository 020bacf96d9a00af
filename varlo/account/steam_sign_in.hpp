#pragma once

// The sign-in with the Steam account the running Steam client is logged
// into: an auth-session ticket from Steam, confirmed by callback 163 within
// 10 s, sent with the Steam id to POST /auth/steam; the backend's SignedIn
// saved. Without Steam, or when any step fails (said in one Print), it goes
// on with the browser sign-in. Runs on the account thread and holds it until
// it ends. Entry points: steam_sign_in, steam_ticket_callback, TicketAnswer.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/channel.hpp"
#include "varlo/account/account_worker.hpp"
#include "varlo/account/steam_api.hpp"
#include "varlo/account/steam_client.hpp"

namespace varlo {

// How long Steam has to answer a ticket request: the wait ends in the first
// pass that finds no answer after more than this.
inline constexpr std::chrono::seconds ticket_wait_limit{10};
// The pause between two passes of the wait (one pump, one look each).
inline constexpr std::chrono::milliseconds ticket_wait_pause{20};

// What callback 163 told about a ticket request.
struct TicketAnswer {
    steam::TicketHandle ticket = 0;
    // Steam's result code when it is not success.
    std::optional<std::int32_t> failure;
    friend bool operator==(const TicketAnswer&, const TicketAnswer&) = default;
};

// The handler of callback 163 for one ticket wait: each block (the ticket
// handle, then Steam's result code) becomes a TicketAnswer sent on
// `answers`; a block too short to hold both is dropped, and so is an answer
// once the wait has closed the channel.
SteamClient::Handler steam_ticket_callback(Channel<TicketAnswer> answers);

// The whole sign-in against the base address (no trailing '/'), in order:
//  1. no Steam: the browser sign-in at once, with no word about Steam;
//  2. a channel for answers, steam_ticket_callback registered for 163, a
//     second reference on the SteamClient;
//  3. a ticket asked for with a cleared identity into a zeroed 1024-byte
//     buffer, its length capped at the buffer;
//  4. the wait, from a reading of the clock: pump, take one answer without
//     waiting (one for another handle is dropped), "steam didn't answer"
//     once more than ticket_wait_limit has passed, sleep ticket_wait_pause;
//  5. a failure code: "steam couldn't make a ticket: {}" with its text;
//  6.-7. POST /auth/steam with the Steam id in decimal and the ticket in
//     lower-case hex; a failure is describe_backend_error's text;
//  8. after that exchange, whatever it gave, the ticket is cancelled;
//  9. in every outcome the handler, the channel and the second reference go
//     before anything else happens;
// 10. success: save_session;
// 11. failure: Print "steam sign-in didn't work ({}), trying the browser",
//     then the browser sign-in.
// The clock and the sleep are the worker's seams.
void steam_sign_in(AccountWorker& worker, std::string_view base);

}  // namespace varlo
