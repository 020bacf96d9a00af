/*
 * Builds the HTTP requests to the backend and turns each reply into a record or a BackendFailure.
 * A call formats its address, adds a bearer or body where the route takes one, and hands the
 * request to exchange_record, which sends it through exchange and parses the body; post_logout
 * stops at exchange because it has nothing to read. Failures pass up through these layers
 * unchanged, so a caller can test the status or show the text. The base address must come without
 * a slash at its end, as every path begins with one.
 */
#include "varlo/account/backend_calls.hpp"

#include <utility>

#include <fmt/format.h>

namespace varlo {
namespace {

BackendFailure failure_of_agent(std::string text) {
    // Must be worked out before the next line moves the text away.
    const bool unreachable = is_unreachable_failure(text);
    return BackendFailure{std::nullopt, std::move(text), unreachable};
}

BackendFailure failure_of_status(int status) {
    return BackendFailure{status, fmt::format("the backend said {}", status), false};
}

// The reply of a call whose body is not read: a success status or why not.
BackendResult<HttpReply> exchange(HttpAgent& agent, const HttpRequest& request) {
    Result<HttpReply> reply = agent.send(request);
    if (!reply) return std::unexpected(failure_of_agent(reply.error()));
    // Anything outside the 200s is a failure, so 204 passes while 302 and 401 come back as errors
    // that carry their number.
    if (reply->status < 200 || reply->status > 299) return std::unexpected(failure_of_status(reply->status));
    return std::move(*reply);
}

// The reply body read as a record through `read`.
template <typename Record, typename Read>
BackendResult<Record> exchange_record(HttpAgent& agent, const HttpRequest& request, Read read) {
    BackendResult<HttpReply> reply = exchange(agent, request);
    if (!reply) return std::unexpected(reply.error());
    // The body is a result of its own: a reply with status 200 can still have a body that broke
    // off or went over the cap. Such a failure carries no status.
    if (!reply->body) return std::unexpected(failure_of_agent(reply->body.error()));
    Result<Record> record = read(*reply->body);
    // With no status and unreachable false, describe_backend_error falls through to this text and
    // shows it whole.
    if (!record) return std::unexpected(BackendFailure{std::nullopt, "bad reply: " + record.error(), false});
    return std::move(*record);
}

HttpRequest request_to(HttpRequest::Method method, std::string url) {
    HttpRequest request;
    request.method = method;
    request.url = std::move(url);
    return request;
}

}  // namespace

std::string describe_backend_error(const BackendFailure& failure) {
    // For a status failure this gives the same words as the stored description; the two differ
    // when the backend was unreachable, where the agent's text gives way to a plain sentence.
    if (failure.status) return fmt::format("the backend said {}", *failure.status);
    if (failure.unreachable) return "can't reach the varlo backend";
    return failure.description;
}

BackendResult<Me> get_me(HttpAgent& agent, std::string_view base, std::string_view token) {
    const std::string url = fmt::format("{}/me", base);
    HttpRequest request = request_to(HttpRequest::Method::get, url);
    request.bearer = std::string(token);
    return exchange_record<Me>(agent, request, read_me);
}

BackendResult<void> post_logout(HttpAgent& agent, std::string_view base, std::string_view token) {
    const std::string url = fmt::format("{}/auth/logout", base);
    HttpRequest request = request_to(HttpRequest::Method::post, url);
    request.bearer = std::string(token);
    // The body's own result is not looked at, so a logout answered with 200 counts as done even if
    // its body failed to arrive.
    BackendResult<HttpReply> reply = exchange(agent, request);
    if (!reply) return std::unexpected(reply.error());
    return {};
}

std::string ticket_request_body(const Key32& key, const std::optional<std::string>& hardware_id) {
    // Doubled braces are fmt's way to write one literal brace, and the single pair between the
    // quotes takes the key. Without a hardware id the member is left out, not sent as null.
    if (!hardware_id) return fmt::format(R"({{"key":"{}"}})", hex_encode(key));
    return fmt::format(R"({{"key":"{}","hwid":"{}"}})", hex_encode(key), *hardware_id);
}

BackendResult<JoinTicket> post_join_ticket(HttpAgent& agent, std::string_view base, std::string_view token,
                                           std::string_view body) {
    const std::string url = fmt::format("{}/auth/ticket", base);
    HttpRequest request = request_to(HttpRequest::Method::post, url);
    request.bearer = std::string(token);
    request.body = HttpRequest::Body{"application/json", std::string(body)};
    return exchange_record<JoinTicket>(agent, request, read_join_ticket);
}

BackendResult<Leaderboard> get_leaderboard(HttpAgent& agent, std::string_view base, std::string_view mode,
                                           std::uint32_t limit, std::optional<std::string_view> token) {
    const std::string url = fmt::format("{}/ranked/{}/leaderboard?limit={}", base, mode, limit);
    HttpRequest request = request_to(HttpRequest::Method::get, url);
    if (token) request.bearer = std::string(*token);
    return exchange_record<Leaderboard>(agent, request, read_leaderboard);
}

std::string steam_sign_in_body(std::uint64_t steam_id, std::span<const std::uint8_t> ticket) {
    // The id is written as a quoted string, so a JSON reader that keeps numbers as doubles cannot
    // round its last digits.
    return fmt::format("{{\n  \"steam_id\": \"{}\",\n  \"ticket\": \"{}\"\n}}", steam_id, hex_encode(ticket));
}

BackendResult<SignedIn> post_steam_sign_in(HttpAgent& agent, std::string_view base, std::string_view body) {
    const std::string url = fmt::format("{}/auth/steam", base);
    HttpRequest request = request_to(HttpRequest::Method::post, url);
    request.body = HttpRequest::Body{"application/json; charset=utf-8", std::string(body)};
    return exchange_record<SignedIn>(agent, request, read_signed_in);
}

BackendResult<BrowserStart> post_browser_start(HttpAgent& agent, std::string_view base) {
    const std::string url = fmt::format("{}/auth/browser", base);
    return exchange_record<BrowserStart>(agent, request_to(HttpRequest::Method::post, url), read_browser_start);
}

// The code travels in the path and no bearer is set, since this call is the one that yields the
// token.
BackendResult<SignedIn> get_browser_sign_in(HttpAgent& agent, std::string_view base, std::string_view code) {
    const std::string url = fmt::format("{}/auth/browser/{}", base, code);
    return exchange_record<SignedIn>(agent, request_to(HttpRequest::Method::get, url), read_signed_in);
}

}  // namespace varlo
