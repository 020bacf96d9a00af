#pragma once

// A server built by the real start-up in this process, in a temporary home
// without the classic game, on a port the system picks; and a clock the
// test moves.

#include <chrono>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/net_client.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-ds/dedicated_server.hpp"
#include "platform/loop_clock.hpp"
#include "varlo-ds/main_loop.hpp"
#include "varlo-ds/startup.hpp"

namespace varlo::test {

using namespace std::chrono_literals;

// Time moves only by the loop's own sleeps and spins, and when the test
// moves it.
class FakeLoopClock final : public LoopClock {
public:
    Instant time = Instant{} + 1000s;
    std::chrono::nanoseconds slept{0};

    Instant now() override { return time; }
    std::chrono::system_clock::time_point wall_now() override {
        return std::chrono::system_clock::time_point{1'800'000'000s} + (time - Instant{});
    }
    void sleep_for(std::chrono::nanoseconds length) override {
        time += length;
        slept += length;
    }
    void pause() override { time += 20us; }
};

class StartedServerTest : public ::testing::Test {
protected:
    StartedServerTest();

    std::filesystem::path cfg_file(std::string_view name) const { return home / ".varlo" / "cfg" / name; }

    // Start-up with the arguments after a port the system picks.
    Startup start_with(std::vector<std::string> arguments);

    // Start-up that must reach the main loop; the loop counts from now.
    DedicatedServer& start(std::vector<std::string> arguments = {});

    PassResult pass() { return run_pass(*server, clock, steps); }

    void type(std::initializer_list<std::string_view> lines);

    // The console lines printed from now on.
    void forget_output() { server->console.output_lines.clear(); }
    std::vector<std::string> output() const;

    // A real client on loopback that has sent its first request to the server.
    std::unique_ptr<NetClient> open_client(std::string_view name, const KeyPair& keys,
                                           std::optional<std::string> ticket) const;

    // A real client on loopback, connected through the passes' host work;
    // its index in `clients`.
    std::size_t join(std::string_view name);

    // Every client reads what has come; its events are kept in `events`.
    void poll_clients();

    // Passes with the clients polling, until `done` holds; whether it did.
    template <typename Done>
    bool pass_until(Done done, int most_passes = 400) {
        for (int i = 0; i < most_passes && !done(); ++i) {
            poll_clients();
            pass();
        }
        poll_clients();
        return done();
    }

    // The reliable texts a client has received so far, in order.
    std::vector<std::string> reliable_texts(std::size_t index) const;

    // The reason of the client's disconnect, when one came.
    std::optional<std::string> disconnect_reason(std::size_t index) const;

    const Cvar& cvar(std::string_view name) const;

    testing::TempFolder home;
    testing::ScopedEnv env;
    FakeLoopClock clock;
    std::optional<DedicatedServer> server;
    PassSteps steps;
    std::vector<std::unique_ptr<NetClient>> clients;
    std::vector<std::vector<NetEvent>> events;  // per client, as received
};

}  // namespace varlo::test
