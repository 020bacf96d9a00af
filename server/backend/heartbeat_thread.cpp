/*
 * Reports the server's status to a master at regular intervals and turns the replies into events
 * for the main loop. A single worker object lives as long as the thread: its loop waits for a
 * command or for the next due time, whichever comes first. Commands change the master, bring the
 * next heartbeat forward or end the loop, and a timeout is what sends a heartbeat. A master that
 * is replaced, or still set at the end, is sent a leave. The worker's own fields are used by its
 * thread alone and need no lock.
 */
#include "server/backend/heartbeat_thread.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/decimal.hpp"
#include "platform/named_thread.hpp"
#include "platform/instant.hpp"
#include "server/backend/backend_records.hpp"
#include "server/backend/backend_requests.hpp"

namespace varlo {
namespace {

struct CurrentMaster {
    std::string base;
    std::uint16_t port = 0;
};

// Holds references to everything it is given, the timings included, so all of it must outlive
// run(). The first due time is the moment of construction.
class HeartbeatWorker {
public:
    HeartbeatWorker(Inbox<HeartbeatCommand>& commands, const Channel<MasterEvent>& events,
                    const SharedHeartbeatStatus& status, HttpAgent& agent, const HeartbeatTimings& timings)
        : commands_(commands), events_(events), status_(status), agent_(agent), timings_(timings),
          next_due_(commands.now()) {}

    void run() {
        for (;;) {
            Instant now = commands_.now();
            // An overdue heartbeat gives a deadline of now, so the wait does not last. Without a
            // master, the idle time only bounds one wait, and its timeout leads straight to the
            // next.
            Instant deadline = master_ ? std::max(now, next_due_) : saturating_later(now, timings_.idle);
            Waited<HeartbeatCommand> waited = commands_.receive_until(deadline);
            if (std::holds_alternative<ChannelTimedOut>(waited)) {
                if (master_) heartbeat();
                continue;
            }
            // A closed channel and a Stop command end the same way, through the leave after the
            // loop.
            if (std::holds_alternative<ChannelClosed>(waited)) break;
            const HeartbeatCommand::Value& command = std::get<0>(waited).value;
            if (const auto* master = std::get_if<HeartbeatCommand::Master>(&command)) {
                change_master(*master);
            } else if (std::holds_alternative<HeartbeatCommand::Wake>(command)) {
                // Sends nothing itself: it only makes the heartbeat due, and the timeout of a
                // following wait sends it.
                next_due_ = commands_.now();
            } else {
                break;
            }
        }
        // The master must hear that the server leaves, even at shutdown.
        agent_.give_up_when({});
        if (master_) send_leave(agent_, master_->base, master_->port);
    }

private:
    // The leave must come before the reset, as it needs the old address and port. Giving the same
    // master again also leaves it and starts over. The new one gets its first heartbeat without
    // waiting out the interval, and the cleared listing text makes its first outcome logged even
    // if it reads the same. The highest broadcast id is kept.
    void change_master(const HeartbeatCommand::Master& master) {
        if (master_) send_leave(agent_, master_->base, master_->port);
        master_.reset();
        if (master.address) master_ = CurrentMaster{*master.address, master.port};
        next_due_ = commands_.now();
        last_listing_.clear();
    }

    // Uses master_ unchecked, so it may be called only while a master is set; run() tests for
    // that.
    void heartbeat() {
        // Set before the request, so the interval counts from the start of one heartbeat to the
        // next. With an interval of 30 s and a request of 5 s, 25 s of waiting remain.
        next_due_ = saturating_later(commands_.now(), timings_.interval);
        // The lock is released before the network is used. The same copy feeds the body and the
        // listing text below, so the log describes the public flag that was sent.
        HeartbeatStatus copy = status_.copy();
        Result<HttpReply> reply =
            post_heartbeat(agent_, master_->base, heartbeat_body(copy, master_->port, highest_broadcast_));

        // Stays empty unless a 2xx reply has a readable, well-formed body. A 2xx reply without one
        // still counts as listed, but not as official, and passes no events on.
        std::optional<Answer> answer;
        std::string listing;
        if (!reply) {
            listing = fmt::format("can't reach {} ({}); will keep trying", master_->base, log_safe_reply(reply.error()));
        } else if (reply->status < 200 || reply->status > 299) {
            listing = fmt::format("not listed ({}): {}", reply->status,
                                  log_safe_reply(reply->body ? *reply->body : std::string()));
        } else {
            if (reply->body) answer = read_answer(*reply->body);
            listing = listing_text(copy.is_public, answer && answer->official);
        }
        // Logs changes only: the same failure ten times in a row gives one line, while a different
        // error text or a recovery gives a new one.
        if (listing != last_listing_) {
            send(MasterEvent::Log{fmt::format("master server: {}", listing)});
            last_listing_ = std::move(listing);
        }
        if (answer) pass_on(*answer);
    }

    void pass_on(const Answer& answer) {
        // The highest id seen goes out as "broadcast" in the next heartbeat. Taking the maximum
        // makes the order within a reply irrelevant: 7, 9, 8 leaves 9.
        for (const BroadcastJson& broadcast : answer.broadcasts)
            highest_broadcast_ = std::max(highest_broadcast_, static_cast<std::uint64_t>(broadcast.id));
        // Sent for every answer, changed or not, and ahead of that answer's broadcasts and bans.
        send(MasterEvent::Official{answer.official});
        for (const BroadcastJson& broadcast : answer.broadcasts) send(MasterEvent::Broadcast{broadcast.text});
        for (const BanJson& ban : answer.bans) {
            std::optional<std::uint64_t> steam_id = parse_unsigned<std::uint64_t>(ban.steam_id);
            // A ban whose id does not parse as an unsigned 64-bit number is skipped alone; the
            // others in the answer still go out.
            if (steam_id) send(MasterEvent::Ban{*steam_id, ban.reason, ban.ends});
        }
    }

    // A main loop that is gone cannot take the event; nothing to do then.
    void send(MasterEvent event) { (void)events_.send(std::move(event)); }

    Inbox<HeartbeatCommand>& commands_;
    const Channel<MasterEvent>& events_;
    const SharedHeartbeatStatus& status_;
    HttpAgent& agent_;
    const HeartbeatTimings& timings_;

    std::optional<CurrentMaster> master_;
    Instant next_due_;
    std::string last_listing_;
    std::uint64_t highest_broadcast_ = 0;
};

}  // namespace

std::string listing_text(bool is_public, bool official) {
    if (is_public) return official ? "listed in the server browser (official)" : "listed in the server browser";
    return official ? "reporting to the backend, not listed (sv_public 0, official)"
                    : "reporting to the backend, not listed (sv_public 0)";
}

void run_heartbeat_thread(Inbox<HeartbeatCommand>& commands, const Channel<MasterEvent>& events,
                          const SharedHeartbeatStatus& status, HttpAgent& agent, const HeartbeatTimings& timings) {
    HeartbeatWorker(commands, events, status, agent, timings).run();
}

Result<std::thread> start_heartbeat_thread(Channel<HeartbeatCommand> commands, Channel<MasterEvent> events,
                                           std::shared_ptr<const SharedHeartbeatStatus> status,
                                           HeartbeatTimings timings) {
    // The channels and the status pointer are captured by value, and the agent and inbox are
    // locals of the thread, so the references the worker keeps stay valid until it returns.
    return start_named_thread("master heartbeat", [commands, events, status, timings] {
        HttpAgent agent = backend_agent();
        // A closed channel leaves a heartbeat under way at once; the leave
        // after it gets its own time limit.
        agent.give_up_when([commands] { return commands.closed(); });
        ChannelInbox<HeartbeatCommand> inbox(commands);
        run_heartbeat_thread(inbox, events, *status, agent, timings);
    });
}

}  // namespace varlo
