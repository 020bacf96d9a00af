/*
 * Works through a queue of backend requests in order, and during an outage keeps the failed
 * request at the front until its retry time. One loop does both the waiting for new requests and
 * the timing of retries. The optional retry_ sets how long the loop waits and also records that
 * the outage has been announced. Replies become console lines and rating updates on two channels.
 * The queue and retry_ are touched only by the thread in run, so they need no lock.
 */
#include "server/backend/ranked_thread.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "platform/named_thread.hpp"
#include "platform/instant.hpp"
#include "server/backend/backend_records.hpp"
#include "server/backend/backend_requests.hpp"

namespace varlo {
namespace {

bool success_status(int status) { return status >= 200 && status <= 299; }
// Statuses outside both ranges, such as 404, are final: the request leaves the queue without
// another try.
bool backend_error_status(int status) { return status >= 500 && status <= 599; }

// A reply that came back: the failure text when it must be tried again,
// none when the request is done with.
std::optional<std::string> retry_reason(const Result<HttpReply>& reply) {
    // Only a failure before the status line arrives here. A reply with a status but a broken body
    // is not retried unless the status is 500 to 599.
    if (!reply) return reply.error();
    if (backend_error_status(reply->status)) return fmt::format("backend error {}", reply->status);
    return std::nullopt;
}

// An unreadable body counts as an empty one.
std::string body_text(const HttpReply& reply) { return reply.body ? *reply.body : std::string(); }

// Holds references to what it was given, the timings included, so all of these must outlive run.
class RankedWorker {
public:
    RankedWorker(Inbox<RankedRequest>& requests, const Channel<std::string>& lines,
                 const Channel<RatingUpdate>& updates, HttpAgent& agent, const RankedTimings& timings)
        : requests_(requests), lines_(lines), updates_(updates), agent_(agent), timings_(timings) {}

    void run() {
        for (;;) {
            const Instant now = requests_.now();
            // During a back-off the wait ends at the retry time, and max keeps the deadline from
            // falling before now. An idle wait that runs out finds an empty queue and changes
            // nothing.
            const Instant deadline = retry_ ? std::max(now, *retry_) : saturating_later(now, timings_.idle);
            Waited<RankedRequest> waited = requests_.receive_until(deadline);
            if (std::holds_alternative<ChannelClosed>(waited)) return;
            if (RankedRequest* request = std::get_if<0>(&waited)) {
                queue_.push_back(std::move(*request));
                // The oldest goes even if it is the one waiting for its retry: request 1001 pushes
                // out the first.
                if (queue_.size() > max_ranked_queue) queue_.pop_front();
            }
            // A request that arrives during the back-off is only queued. Without this test each
            // arrival would cause another try before the retry time.
            if (retry_ && requests_.now() < *retry_) continue;
            work_through_queue();
        }
    }

private:
    void work_through_queue() {
        while (!queue_.empty()) {
            // At shutdown the queue is dropped: one request more at most.
            if (requests_.closed()) return;
            // The request stays in the queue while it is sent and is removed only once done with,
            // so a failure keeps its place.
            if (std::optional<std::string> why = send(queue_.front())) {
                // retry_ is still set while a retry runs. If that retry sends two requests and the
                // third fails, the outage is not announced again.
                if (!retry_) say(ranked_unreachable_line(*why));
                // Counted from the failure, not from the start of the request: after a 5 second
                // timeout the default 10 seconds still follow in full.
                retry_ = saturating_later(requests_.now(), timings_.retry);
                return;
            }
            queue_.pop_front();
        }
        // Reached only with the queue empty, so the next failure counts as a new outage and gets
        // its own line.
        retry_.reset();
    }

    // Sends one request and, once it is done with, tells what came of it.
    // The failure text when it must be tried again.
    std::optional<std::string> send(const RankedRequest& request) {
        if (const auto* report = std::get_if<RankedRequest::Report>(&request.value)) {
            Result<HttpReply> reply = post_fight_report(agent_, report->base, report->fight, report->key);
            if (std::optional<std::string> why = retry_reason(reply)) return why;
            // The reply holds a value here, because retry_reason gives a text for each failed one.
            reported(report->fight, *reply);
        } else {
            const auto& lookup = std::get<RankedRequest::Lookup>(request.value);
            Result<HttpReply> reply = get_rating(agent_, lookup.base, lookup.mode, lookup.steam_id);
            if (std::optional<std::string> why = retry_reason(reply)) return why;
            looked_up(lookup.steam_id, *reply);
        }
        return std::nullopt;
    }

    void reported(const RankedFight& fight, const HttpReply& reply) {
        const std::string body = body_text(reply);
        if (!success_status(reply.status)) {
            say(fmt::format("ranked: fight {} refused ({}): {}", fight.id, reply.status, log_safe_reply(body)));
            return;
        }
        // A success whose body could not be read also gets this line, with an empty body.
        say(fmt::format("ranked: fight {} reported: {}", fight.id, log_safe_reply(body)));
        const FightReply ratings = read_fight_reply(body);
        // Each side is optional, so one fighter's rating can be passed on without the other's.
        if (ratings.a) update(RatingUpdate{ratings.a->change, fight.a, rating_of(*ratings.a)});
        if (ratings.b) update(RatingUpdate{ratings.b->change, fight.b, rating_of(*ratings.b)});
    }

    void looked_up(std::uint64_t steam_id, const HttpReply& reply) {
        // A refused look-up ends quietly, with neither a console line nor an update.
        if (!success_status(reply.status)) return;
        if (std::optional<RatingReply> rating = read_rating_lookup(body_text(reply))) {
            update(RatingUpdate{std::nullopt, steam_id, rating_of(*rating)});
        }
    }

    // A main loop that is gone takes nothing; nothing to do then.
    void say(std::string line) { (void)lines_.send(std::move(line)); }
    void update(RatingUpdate rating) { (void)updates_.send(std::move(rating)); }

    Inbox<RankedRequest>& requests_;
    const Channel<std::string>& lines_;
    const Channel<RatingUpdate>& updates_;
    HttpAgent& agent_;
    const RankedTimings& timings_;

    std::deque<RankedRequest> queue_;
    std::optional<Instant> retry_;  // set while backing off
};

}  // namespace

std::string ranked_unreachable_line(std::string_view why) {
    return fmt::format("ranked: can't reach the backend ({}); will keep trying", log_safe_reply(why));
}

void run_ranked_thread(Inbox<RankedRequest>& requests, const Channel<std::string>& lines,
                       const Channel<RatingUpdate>& updates, HttpAgent& agent, const RankedTimings& timings) {
    RankedWorker(requests, lines, updates, agent, timings).run();
}

Result<std::thread> start_ranked_thread(Channel<RankedRequest> requests, Channel<std::string> lines,
                                        Channel<RatingUpdate> updates, RankedTimings timings) {
    // The channels and timings are captured by value, because the thread goes on after this
    // function's parameters are gone.
    return start_named_thread("ranked", [requests, lines, updates, timings] {
        // Made on the new thread, which is then the only one to use its handle.
        HttpAgent agent = backend_agent();
        // At shutdown a request under way is left at once, like the queue.
        agent.give_up_when([requests] { return requests.closed(); });
        ChannelInbox<RankedRequest> inbox(requests);
        run_ranked_thread(inbox, lines, updates, agent, timings);
    });
}

}  // namespace varlo
