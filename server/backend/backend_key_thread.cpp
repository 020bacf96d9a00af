/*
 * Keeps a slot supplied with the backend's key from a thread of its own. The loop waits on the
 * address channel, which is both its input and its timer: an address starts a fetch at once, a
 * timeout repeats the fetch with the same address, and closing the channel ends the thread. Each
 * result goes through settle_key_attempt, which fills the slot, picks the next wait and decides
 * whether the console hears of it.
 */
#include "server/backend/backend_key_thread.hpp"

#include <utility>

#include <fmt/format.h>

#include "platform/named_thread.hpp"
#include "platform/instant.hpp"
#include "server/backend/backend_requests.hpp"

namespace varlo {
namespace {

// How long one wait for the first address lasts before it starts again; the
// wait as a whole has no limit.
constexpr auto first_address_wait = std::chrono::hours(1);

}  // namespace

std::string key_failure_line(std::string_view why) {
    return fmt::format("sign-in checks: can't get the backend's key ({}); will keep trying", log_safe_reply(why));
}

// `report` carries over from call to call and is what keeps repeats quiet. With the default
// timings, two failures and then a success give a failure line, no line, then the ready line, with
// waits of 30 s, 30 s and 600 s. A second failure stays quiet even when its error text differs.
KeyAttemptEnd settle_key_attempt(KeyReport& report, const Result<Key32>& outcome, BackendKeySlot& slot,
                                 const BackendKeyTimings& timings) {
    KeyAttemptEnd end;
    if (outcome) {
        // Stored on every success, also when no line is due, so a changed key takes effect without
        // a message.
        slot.store(*outcome);
        if (report != KeyReport::ready_announced) end.line = std::string(sign_in_checks_ready_line);
        report = KeyReport::ready_announced;
        end.wait = timings.refresh;
    } else {
        if (report != KeyReport::failure_announced) end.line = key_failure_line(outcome.error());
        report = KeyReport::failure_announced;
        end.wait = timings.retry;
    }
    return end;
}

void run_backend_key_thread(Inbox<std::string>& addresses, const Channel<std::string>& lines, BackendKeySlot& slot,
                            HttpAgent& agent, const BackendKeyTimings& timings) {
    std::string base;
    // A timeout just goes round again, since there is nothing to fetch from until an address
    // arrives.
    for (bool waiting = true; waiting;) {
        Waited<std::string> first = addresses.receive_until(saturating_later(addresses.now(), first_address_wait));
        if (std::holds_alternative<ChannelClosed>(first)) return;
        if (std::string* address = std::get_if<0>(&first)) {
            base = std::move(*address);
            waiting = false;
        }
    }
    KeyReport report = KeyReport::unannounced;
    for (;;) {
        KeyAttemptEnd end = settle_key_attempt(report, fetch_backend_key(agent, base), slot, timings);
        // A main loop that is gone cannot print the line; nothing to do then.
        if (end.line) (void)lines.send(std::move(*end.line));
        // A timeout matches neither test below, so the next round fetches again from the same
        // base.
        Waited<std::string> next = addresses.receive_until(saturating_later(addresses.now(), end.wait));
        if (std::holds_alternative<ChannelClosed>(next)) return;
        if (std::string* address = std::get_if<0>(&next)) {
            base = std::move(*address);
            // Makes the next outcome news again: a success at the new address prints the ready
            // line even if the last attempt succeeded too.
            report = KeyReport::unannounced;
        }
    }
}

Result<std::thread> start_backend_key_thread(Channel<std::string> addresses, Channel<std::string> lines,
                                             std::shared_ptr<BackendKeySlot> slot, BackendKeyTimings timings) {
    // The lambda owns copies of both channels and of the shared pointer, so the slot referred to
    // by `*slot` lives at least as long as the thread's loop.
    return start_named_thread("backend key", [addresses, lines, slot, timings] {
        HttpAgent agent = backend_agent();
        // At shutdown a fetch under way is left at once.
        agent.give_up_when([addresses] { return addresses.closed(); });
        ChannelInbox<std::string> inbox(addresses);
        run_backend_key_thread(inbox, lines, *slot, agent, timings);
    });
}

}  // namespace varlo
