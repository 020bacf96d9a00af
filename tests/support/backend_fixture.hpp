#pragma once

// Shared pieces of the backend tests: one certificate per test program for
// the local backend, agents that trust it, and an inbox on a clock of the
// test's own that plays a script of events.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/channel.hpp"
#include "server/backend/http_agent.hpp"
#include "server/backend/thread_inbox.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/local_backend.hpp"

namespace varlo::test {

// One certificate for the whole test program, made on first use.
const TestCertificate& test_certificate();

std::string test_ca_file();

// A local HTTPS backend with the shared certificate.
struct SecureBackend : LocalBackend {
    SecureBackend();
};

using namespace std::chrono_literals;

// The instant a scripted run starts at.
extern const Instant script_start;

// An inbox whose clock only moves when the thread waits: each wait runs the
// script's events due up to its deadline, in time order, and returns the
// first message they (or anyone earlier) queued, or the deadline. When the
// script has run out and nothing is queued, the channel reads as closed, so
// every run ends.
template <typename T>
class ScriptedInbox final : public Inbox<T> {
public:
    struct Wait {
        Instant from;
        Instant deadline;
        Instant returned;
        bool message = false;
        bool timed_out = false;
    };

    Channel<T> channel;
    std::vector<Wait> waits;

    // An event at a time since script_start; events at one time run in the
    // order they were added.
    void at(std::chrono::nanoseconds offset, std::function<void()> event) {
        script_.emplace(script_start + offset, std::move(event));
    }
    void send_at(std::chrono::nanoseconds offset, T message) {
        at(offset, [this, message] { channel.send(message); });
    }

    Instant now() override { return now_; }
    bool closed() override { return channel.closed(); }

    Waited<T> receive_until(Instant deadline) override {
        Wait wait{now_, deadline, now_};
        Waited<T> result = next(deadline);
        wait.returned = now_;
        wait.message = result.index() == 0;
        wait.timed_out = std::holds_alternative<ChannelTimedOut>(result);
        waits.push_back(wait);
        return result;
    }

    // When the thread went on after each wait that did not end it, in
    // seconds since script_start.
    std::vector<double> resumed_at() const {
        std::vector<double> times;
        for (const Wait& wait : waits)
            if (wait.message || wait.timed_out) times.push_back(seconds_since_start(wait.returned));
        return times;
    }

    static double seconds_since_start(Instant instant) {
        return std::chrono::duration<double>(instant - script_start).count();
    }

private:
    Waited<T> next(Instant deadline) {
        for (;;) {
            if (std::optional<T> message = channel.try_receive()) return Waited<T>(std::in_place_index<0>, *message);
            if (channel.closed() || script_.empty()) return ChannelClosed{};
            auto first = script_.begin();
            if (first->first > deadline) break;
            now_ = std::max(now_, first->first);
            std::function<void()> event = std::move(first->second);
            script_.erase(first);
            event();
        }
        now_ = std::max(now_, deadline);
        return ChannelTimedOut{};
    }

    Instant now_ = script_start;
    std::multimap<Instant, std::function<void()>> script_;
};

// Everything waiting in a channel, in order.
template <typename T>
std::vector<T> drain(const Channel<T>& channel) {
    std::vector<T> all;
    while (std::optional<T> message = channel.try_receive()) all.push_back(std::move(*message));
    return all;
}

}  // namespace varlo::test
