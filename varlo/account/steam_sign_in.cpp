#include "varlo/account/steam_sign_in.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/instant.hpp"
#include "server/backend/backend_requests.hpp"
#include "varlo/account/backend_calls.hpp"
#include "varlo/account/browser_sign_in.hpp"
#include "varlo/account/steam_results.hpp"

namespace varlo {
namespace {

using Reply = AccountReplyKinds;

// Closes the answers' channel when the attempt ends, so that an answer
// coming after it finds nobody listening.
struct ClosedAtEnd {
    const Channel<TicketAnswer>& channel;
    ~ClosedAtEnd() { channel.close(); }
};

// Pumps Steam until the answer for `ticket` comes; a pass that finds none
// after the limit ends the wait. The channel is looked at before the clock,
// so an answer the pump delivers just after the limit is still taken.
std::expected<TicketAnswer, std::string> wait_for_ticket(const AccountSeams& seams, const SteamClient& steam,
                                                         const Channel<TicketAnswer>& answers,
                                                         steam::TicketHandle ticket) {
    const Instant started = seams.now();
    for (;;) {
        run_steam_callbacks(steam);
        if (std::optional<TicketAnswer> answer = answers.try_receive(); answer && answer->ticket == ticket)
            return *answer;
        if (time_since(seams.now(), started) > ticket_wait_limit) return std::unexpected("steam didn't answer");
        seams.sleep(ticket_wait_pause);
    }
}

// Steps 2 to 9: the backend's SignedIn, or the failure text. Everything the
// attempt holds is a local here, so it is all gone when this returns: the
// handler first, then the channel, then the second reference.
std::expected<SignedIn, std::string> sign_in_through_steam(AccountWorker& worker, std::string_view base) {
    SteamClient steam = *worker.steam;
    const Channel<TicketAnswer> answers;
    const ClosedAtEnd closed_at_end{answers};
    const SteamClient::HandlerGuard handler =
        steam.register_handler(steam::ticket_response_callback, steam_ticket_callback(answers));

    const steam::SteamApi& api = steam.api();
    steam::SteamUser* user = api.steam_user();
    steam::NetworkingIdentity identity;
    api.clear_identity(&identity);
    std::array<std::uint8_t, steam::ticket_buffer_size> buffer{};
    std::uint32_t reported = 0;
    const steam::TicketHandle ticket = api.get_auth_session_ticket(
        user, buffer.data(), static_cast<std::int32_t>(buffer.size()), &reported, &identity);
    // Steam's word on the length is not trusted beyond the buffer it filled.
    const std::size_t length = std::min<std::size_t>(reported, buffer.size());

    std::expected<TicketAnswer, std::string> answer = wait_for_ticket(worker.seams, steam, answers, ticket);
    // A ticket Steam never confirmed is left alone: there is nothing to end.
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (answer->failure)
        return std::unexpected(
            fmt::format("steam couldn't make a ticket: {}", describe_steam_result(*answer->failure)));

    const std::string body = steam_sign_in_body(api.get_steam_id(user), std::span(buffer.data(), length));
    BackendResult<SignedIn> signed_in = post_steam_sign_in(worker.agent, base, body);
    // The backend has seen the ticket (or may have): it must not stay usable.
    api.cancel_auth_ticket(user, ticket);
    if (!signed_in) return std::unexpected(describe_backend_error(signed_in.error()));
    return std::move(*signed_in);
}

}  // namespace

SteamClient::Handler steam_ticket_callback(Channel<TicketAnswer> answers) {
    return [answers = std::move(answers)](std::span<const std::uint8_t> block) {
        steam::TicketResponse response{};
        if (block.size() < sizeof(response)) return;
        std::memcpy(&response, block.data(), sizeof(response));
        TicketAnswer answer{response.ticket, std::nullopt};
        if (response.result != steam_result_success) answer.failure = response.result;
        (void)answers.send(answer);
    };
}

void steam_sign_in(AccountWorker& worker, std::string_view base) {
    if (!worker.steam) {
        browser_sign_in(worker, base);
        return;
    }
    std::expected<SignedIn, std::string> signed_in = sign_in_through_steam(worker, base);
    if (signed_in) {
        save_session(worker, std::move(*signed_in));
        return;
    }
    worker.reply(Reply::Print{
        fmt::format("steam sign-in didn't work ({}), trying the browser", log_safe_reply(signed_in.error()))});
    browser_sign_in(worker, base);
}

}  // namespace varlo
