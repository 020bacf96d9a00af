#pragma once

// Plays the dedicated server's loop around a Host on 127.0.0.1: the
// start-up (cvars, socket, connection table, host, game) and the rounds
// between world ticks, driven against real NetClients. The events of each
// poll go to `on_events`, where the host's update will be plugged in; until
// then tests seat clients themselves.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/console.hpp"
#include "net/net_client.hpp"
#include "net/net_server.hpp"
#include "net/net_simulator_cvars.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo::test {

// The cvars the dedicated server registers for itself before the host's.
struct DedicatedServerCvars {
    CvarHandle maxclients;
    CvarHandle maxspectators;
    SimulatorCvars simulator;
    GameCvars game;
};

DedicatedServerCvars register_dedicated_server_cvars(Console& console);

// The number of a cvar clamped to a range, as start-up reads the table sizes.
std::uint64_t clamped_count(const Console& console, CvarHandle handle, float low, float high);

struct ServerHarness {
    Console console{"/nonexistent-varlo-cfg"};
    DedicatedServerCvars server_cvars;
    Host host;
    GameState game;
    Instant now = Instant{} + std::chrono::seconds(1000);
    std::vector<std::unique_ptr<NetClient>> clients;
    std::vector<std::vector<NetEvent>> client_events;  // per client, as received
    std::vector<ServerEvent> server_events;            // every event of every poll, for tests to read
    std::function<void(ServerHarness&, std::vector<ServerEvent>&)> on_events;
    // Runs after the world ticks of a round that ran at least one, where the
    // loop sends its snapshots.
    std::function<void(ServerHarness&)> after_ticks;
    Instant next_tick = now;
    std::chrono::system_clock::time_point wall_now{std::chrono::seconds(1'800'000'000)};
    bool hosted = false;
    std::vector<std::string> log;  // the host update's console lines, while hosted
    std::uint64_t ticks_run = 0;

    // `configure` runs on the console before anything reads it, as a config
    // file would.
    explicit ServerHarness(const std::function<void(Console&)>& configure = {});

    static Host start_host(Console& console, const DedicatedServerCvars& cvars,
                           const std::function<void(Console&)>& configure);

    uint16_t port() const { return host.net.socket.local_address()->port; }

    // A client that will connect in the next rounds; its index in `clients`.
    std::size_t open_client(std::string_view name);

    // The length of one world tick: 1 / sv_tickrate seconds, the rate clamped
    // to 1 ... 1000 and 250 when it is not a number.
    std::chrono::nanoseconds tick_length() const;

    // The world ticks that are due by now, as the loop runs them.
    void run_due_ticks();

    // One round of the loop: the due world ticks, then the work between
    // them: the simulator from its cvars, the socket polled, the events
    // handed on; the clients poll too.
    void round();

    // Rounds until `done` holds, giving loopback a moment between them.
    template <typename Done>
    bool run_until(Done done, int most_rounds = 3000) {
        for (int i = 0; i < most_rounds; ++i) {
            if (done()) return true;
            round();
            if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }

    // Connects one client; its slot.
    std::size_t connect(std::string_view name);

    // The reliable texts a client has received so far, in order.
    std::vector<std::string> reliable_texts(std::size_t index) const;
};

}  // namespace varlo::test
