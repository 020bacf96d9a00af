#pragma once

// Plays the dedicated server's loop around a Host on 127.0.0.1: the
// start-up (cvars, socket, connection table, host, game) and the rounds
// between world ticks, driven against real NetClients. The events of each
// poll go to `on_events`, where the host's update will be plugged in; until
// then tests seat clients themselves.

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/console.hpp"
#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "game/game_rules.hpp"
#include "game/move_params.hpp"
#include "net/crypto.hpp"
#include "net/net_client.hpp"
#include "net/net_server.hpp"
#include "net/net_simulator_cvars.hpp"
#include "net/server_sending.hpp"
#include "net/udp_socket.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_mode.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/game_tick.hpp"
#include "server/host/host.hpp"
#include "server/host/host_update.hpp"
#include "world/square.hpp"

namespace varlo::test {

// The cvars the dedicated server registers for itself before the host's.
struct DedicatedServerCvars {
    CvarHandle maxclients;
    CvarHandle maxspectators;
    SimulatorCvars simulator;
    GameCvars game;
};

inline DedicatedServerCvars register_dedicated_server_cvars(Console& console) {
    DedicatedServerCvars cvars{
        .maxclients = register_cvar(console, "sv_maxclients", "8", "most players at once (read at startup)"),
        .maxspectators = register_cvar(console, "sv_maxspectators", "8",
                                       "most spectators at once, on top of the players (read at startup)"),
        .simulator = register_server_simulator_cvars(console),
        .game = register_game_cvars(console),
    };
    return cvars;
}

// The number of a cvar clamped to a range, as start-up reads the table sizes.
inline std::uint64_t clamped_count(const Console& console, CvarHandle handle, float low, float high) {
    float number = console[handle].number;
    if (!(number >= low)) number = low;
    return static_cast<std::uint64_t>(std::min(number, high));
}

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
    explicit ServerHarness(const std::function<void(Console&)>& configure = {})
        : server_cvars(register_dedicated_server_cvars(console)),
          host(start_host(console, server_cvars, configure)),
          game(new_game_state(square_world(), server_cvars.game,
                              std::chrono::system_clock::time_point{std::chrono::seconds(1)})) {}

    static Host start_host(Console& console, const DedicatedServerCvars& cvars,
                           const std::function<void(Console&)>& configure) {
        if (configure) configure(console);
        std::uint64_t players = clamped_count(console, cvars.maxclients, 1, 64);
        std::uint64_t spectators = clamped_count(console, cvars.maxspectators, 0, 64);
        Result<UdpSocket> socket = UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
        if (!socket) {
            ADD_FAILURE() << "bind: " << socket.error();
            std::abort();
        }
        uint16_t port = socket->local_address()->port;
        Result<NetServer> net =
            create_net_server(std::move(*socket), players + spectators, std::string(version_tag), port);
        if (!net) {
            ADD_FAILURE() << "server: " << net.error();
            std::abort();
        }
        HostSettings settings = register_host_cvars(console);
        return new_host(std::move(*net), std::move(settings), players, spectators, 0x0123456789abcdefu);
    }

    uint16_t port() const { return host.net.socket.local_address()->port; }

    // A client that will connect in the next rounds; its index in `clients`.
    std::size_t open_client(std::string_view name) {
        Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(port()), name,
                                                   std::string(version_tag), generate_keypair(), std::nullopt);
        if (!opened) {
            ADD_FAILURE() << "client: " << opened.error();
            std::abort();
        }
        clients.push_back(std::make_unique<NetClient>(std::move(*opened)));
        client_events.emplace_back();
        return clients.size() - 1;
    }

    // The length of one world tick: 1 / sv_tickrate seconds, the rate clamped
    // to 1 ... 1000 and 250 when it is not a number.
    std::chrono::nanoseconds tick_length() const {
        float rate = console[server_cvars.game.tickrate].number;
        if (std::isnan(rate)) rate = 250;
        rate = std::clamp(rate, 1.0f, 1000.0f);
        return std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / static_cast<double>(rate)));
    }

    // The world ticks that are due by now, as the loop runs them.
    void run_due_ticks() {
        bool ran = false;
        while (now >= next_tick) {
            game_tick(game, tick_length(), console);
            next_tick += tick_length();
            ++ticks_run;
            ran = true;
        }
        if (ran && after_ticks) after_ticks(*this);
    }

    // One round of the loop: the due world ticks, then the work between
    // them: the simulator from its cvars, the socket polled, the events
    // handed on; the clients poll too.
    void round() {
        run_due_ticks();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            for (NetEvent& event : clients[i]->poll(now)) client_events[i].push_back(std::move(event));
        }
        set_simulator_from_cvars(host.net.simulator, console, server_cvars.simulator);
        if (hosted) {
            for (std::string& line : host_update(host, game, console, now, wall_now)) log.push_back(std::move(line));
            now += std::chrono::milliseconds(1);
            return;
        }
        std::vector<ServerEvent> events = poll_server_socket(host.net, now);
        for (ServerEvent& event : take_send_events(host.net)) events.push_back(std::move(event));
        server_events.insert(server_events.end(), events.begin(), events.end());
        if (on_events) on_events(*this, events);
        now += std::chrono::milliseconds(1);
    }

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
    std::size_t connect(std::string_view name) {
        std::size_t index = open_client(name);
        bool connected = run_until([&] { return clients[index]->is_connected(); });
        EXPECT_TRUE(connected) << name;
        return static_cast<std::size_t>(clients[index]->client_number().value_or(0));
    }

    // The reliable texts a client has received so far, in order.
    std::vector<std::string> reliable_texts(std::size_t index) const {
        std::vector<std::string> texts;
        for (const NetEvent& event : client_events[index]) {
            if (const auto* reliable = std::get_if<NetEvent::Reliable>(&event.value)) {
                texts.emplace_back(reliable->data.begin(), reliable->data.end());
            }
        }
        return texts;
    }
};

}  // namespace varlo::test
