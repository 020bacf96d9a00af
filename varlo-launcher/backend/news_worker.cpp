/*
 * Fetches the news text and the list of releases in turn on a worker thread and sends them to the
 * window as messages. Nothing is sent until both requests are over, because the outcome is all or
 * nothing: if either part is missing, the receiver gets a single unreachable message instead.
 */
#include "varlo-launcher/backend/news_worker.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "varlo-launcher/versions/version_order.hpp"

namespace varlo {
namespace {

// The news text, or none when the news part failed.
std::optional<std::string> fetch_news(HttpAgent& agent, std::string_view base, const CallLimits& limits) {
    Result<HttpReply> reply = agent.send(short_call(fmt::format("{}/news", base), limits));
    if (!reply || reply->status >= 400 || !reply->body) return std::nullopt;
    // Lowercased first, so "Text/HTML; charset=utf-8" counts as text too. For any other type,
    // bytes that aren't UTF-8 make the news fail, and the whole fetch with it.
    if (ascii_lower(reply->content_type).starts_with("text/")) return utf8_lossy(*reply->body);
    if (!is_valid_utf8(*reply->body)) return std::nullopt;
    return std::move(*reply->body);
}

std::optional<std::vector<Release>> fetch_releases(HttpAgent& agent, std::string_view base,
                                                   const CallLimits& limits) {
    Result<HttpReply> reply = agent.send(short_call(fmt::format("{}/releases", base), limits));
    if (!reply || reply->status >= 400 || !reply->body) return std::nullopt;
    Result<std::vector<Release>> list = read_release_list(*reply->body);
    if (!list) return std::nullopt;
    // Can end up empty when no name passes. That is still a success and is sent as an empty list,
    // unlike a list that couldn't be read.
    std::vector<Release> usable;
    for (Release& release : *list)
        if (is_valid_version_name(release.version)) usable.push_back(std::move(release));
    return usable;
}

}  // namespace

void fetch_news_and_releases(HttpAgent& agent, std::string_view base, const CallLimits& limits,
                             const Channel<NewsReply>& replies) {
    std::optional<std::string> news = fetch_news(agent, base, limits);
    std::optional<std::vector<Release>> releases = fetch_releases(agent, base, limits);
    // News that arrived is dropped when the releases failed, say with status 500, so the receiver
    // never has to handle half a result.
    if (!news || !releases) {
        replies.send(NewsReply::BackendUnreachable{});
        return;
    }
    replies.send(NewsReply::News{std::move(*news)});
    replies.send(NewsReply::Releases{std::move(*releases)});
}

Result<Receiver<NewsReply>> spawn_news_thread(std::string base) {
    Channel<NewsReply> channel;
    Status started = start_worker_thread([channel, base = std::move(base)] {
        HttpAgent agent = backend_agent();
        fetch_news_and_releases(agent, base, short_call_limits, channel);
    });
    // Without a worker nothing would ever be sent, so the caller gets the error rather than a
    // receiver.
    if (!started) return failure(started.error());
    return Receiver<NewsReply>(channel);
}

}  // namespace varlo
