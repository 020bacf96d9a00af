/*
 * Finds out what the launcher can say about the player's account and sends it once from a worker
 * thread. Whether a session token is stored picks the path: without one a health call tells only
 * whether the backend answers, with one the player's name is fetched and then the ranked place.
 * The name decides whether the player counts as online; the place is an extra whose failure is
 * swallowed.
 */
#include "varlo-launcher/backend/account_line.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "server/backend/account_records.hpp"
#include "varlo/account/leaderboard_lines.hpp"
#include "varlo/account/records/session_file.hpp"

namespace varlo {
namespace {

AccountState without_token(HttpAgent& agent, std::string_view base, const CallLimits& limits) {
    // Only whether the backend answers counts; the body is not looked at.
    Result<HttpReply> reply = agent.send(short_call(fmt::format("{}/health", base), limits));
    if (reply && reply->status < 400) return AccountState::NotSignedIn{};
    return AccountState::Offline{};
}

// The own place's reply, or none when it failed in any way or holds no place.
std::optional<MyPlace> own_place(HttpAgent& agent, std::string_view base, const std::string& token,
                                 const CallLimits& limits) {
    // The token is what ties the reply to this player. Only the player's own place is read from
    // it, so a single row of the board is enough.
    Result<HttpReply> reply =
        agent.send(short_call(fmt::format("{}/ranked/{}/leaderboard?limit=1", base, account_line_mode), limits, token));
    if (!reply || reply->status >= 400 || !reply->body) return std::nullopt;
    Result<std::optional<MyPlace>> place = read_leaderboard_me(*reply->body);
    if (!place) return std::nullopt;
    return std::move(*place);
}

}  // namespace

AccountState find_account_state(HttpAgent& agent, std::string_view base, const std::filesystem::path& data_folder,
                                const CallLimits& limits) {
    const std::optional<std::string> token = read_session(data_folder);
    if (!token) return without_token(agent, base, limits);

    Result<HttpReply> me_reply = agent.send(short_call(fmt::format("{}/me", base), limits, *token));
    // Must come before the general status test, which would turn a refused token into Offline,
    // since 401 is also at least 400.
    if (me_reply && me_reply->status == 401) return AccountState::NotSignedIn{};
    if (!me_reply || me_reply->status >= 400 || !me_reply->body) return AccountState::Offline{};
    Result<Me> me = read_me(*me_reply->body);
    if (!me) return AccountState::Offline{};

    // Complete without a place, so a failed ranked call still leaves the player online by name.
    AccountState::Online online{std::nullopt, std::move(me->name), {}};
    if (std::optional<MyPlace> place = own_place(agent, base, *token, limits)) {
        online.position = place->position;
        online.rating_text = own_rating_text(*place);
    }
    return online;
}

void account_status(std::string_view base, const Channel<AccountState>& sender) {
    HttpAgent agent = backend_agent();
    sender.send(find_account_state(agent, base, data_folder(), short_call_limits));
}

Result<Receiver<AccountState>> spawn_account_thread(std::string base) {
    Channel<AccountState> channel;
    // The closure owns the address and its own channel handle, because the detached worker can
    // outlive this call.
    Status started = start_worker_thread([channel, base = std::move(base)] { account_status(base, channel); });
    if (!started) return failure(started.error());
    return Receiver<AccountState>(channel);
}

}  // namespace varlo
