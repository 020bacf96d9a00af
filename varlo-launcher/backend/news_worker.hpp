#pragma once

// The worker that fetches the news text and the releases once, on a thread
// of its own. Entry points: NewsReply, spawn_news_thread,
// fetch_news_and_releases.
//
// It sends either `News` then `Releases`, or one `BackendUnreachable`, and
// ends; no error text leaves it, the caller words the case itself. The
// caller reads the replies without blocking; dropping its Receiver closes
// the channel and a worker still under way ends by itself, its replies lost.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/channel.hpp"
#include "common/tagged_variant.hpp"
#include "server/backend/http_agent.hpp"
#include "varlo-launcher/backend/launcher_backend.hpp"
#include "varlo-launcher/backend/release_list.hpp"

namespace varlo {

struct NewsReplyKinds {
    // The news text exactly as received (bytes that are not UTF-8 replaced
    // by U+FFFD when the reply said it is text).
    struct News {
        std::string text;
        friend bool operator==(const News&, const News&) = default;
    };
    // The releases whose names may become folder names, in the backend's order.
    struct Releases {
        std::vector<Release> list;
        friend bool operator==(const Releases&, const Releases&) = default;
    };
    // The news or the releases did not arrive.
    struct BackendUnreachable {
        friend bool operator==(const BackendUnreachable&, const BackendUnreachable&) = default;
    };
    using Value = std::variant<News, Releases, BackendUnreachable>;
};
using NewsReply = TaggedVariant<NewsReplyKinds>;

// The worker's body, with the agent it makes every request through: GET
// "{base}/news", then "{base}/releases" whatever the news did, each within
// the limits and below status 400; a news body of a "text/..." type is read
// lossily, any other must be UTF-8; the release list is read strictly and
// the names the version name rule refuses are dropped. Sends into a closed
// channel are ignored.
void fetch_news_and_releases(HttpAgent& agent, std::string_view base, const CallLimits& limits,
                             const Channel<NewsReply>& replies);

// Starts one worker with its own agent (backend_agent) over the short-call
// limits and hands back the receiving end at once. The failure is the
// system's text when no thread could be started.
Result<Receiver<NewsReply>> spawn_news_thread(std::string base);

}  // namespace varlo
