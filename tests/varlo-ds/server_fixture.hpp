#pragma once

// A server built by the real start-up in this process, in a temporary home
// without the classic game, on a port the system picks; and a clock the
// test moves.

#include <chrono>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-ds/dedicated_server.hpp"
#include "varlo-ds/loop_clock.hpp"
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
    StartedServerTest() {
        env.set("HOME", home.path().string());
        env.unset("LOCALAPPDATA");
    }

    std::filesystem::path cfg_file(std::string_view name) const { return home / ".varlo" / "cfg" / name; }

    // Start-up with the arguments after a port the system picks.
    Startup start_with(std::vector<std::string> arguments) {
        std::vector<std::string> all{"+set", "net_port", "0"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return start_server(all, clock.now(), clock.wall_now());
    }

    // Start-up that must reach the main loop; the loop counts from now.
    DedicatedServer& start(std::vector<std::string> arguments = {}) {
        Startup started = start_with(std::move(arguments));
        if (std::holds_alternative<StartupStop>(started)) {
            ADD_FAILURE() << "start-up stopped with " << std::get<StartupStop>(started).exit_status;
            std::abort();
        }
        server.emplace(std::move(std::get<DedicatedServer>(started)));
        server->loop.last_pass_time = clock.now();
        return *server;
    }

    PassResult pass() { return run_pass(*server, clock, steps); }

    void type(std::initializer_list<std::string_view> lines) {
        for (std::string_view line : lines) server->console_lines.send(std::string(line));
    }

    // The console lines printed from now on.
    void forget_output() { server->console.output_lines.clear(); }
    std::vector<std::string> output() const {
        return {server->console.output_lines.begin(), server->console.output_lines.end()};
    }

    const Cvar& cvar(std::string_view name) const {
        return server->console[find_cvar(server->console, name).value()];
    }

    testing::TempFolder home;
    testing::ScopedEnv env;
    FakeLoopClock clock;
    std::optional<DedicatedServer> server;
    PassSteps steps;
};

}  // namespace varlo::test
