/*
 * Builds a server on a loopback socket and steps it together with real clients, one simulated
 * millisecond per round. Construction registers the cvars, lets the caller change them, and only
 * then reads the table sizes and opens the socket. Each round runs the due world ticks, collects
 * what the clients received, and then either leaves the server side to `host_update` or polls the
 * socket and passes the events to `on_events`. `now` moves on at the end of a round, so everything
 * within one round sees the same time.
 */
#include "tests/server/host/server_harness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/server_sending.hpp"
#include "net/udp_socket.hpp"
#include "server/sim/game_tick.hpp"
#include "server/host/host_update.hpp"
#include "world/square.hpp"

namespace varlo::test {

DedicatedServerCvars register_dedicated_server_cvars(Console& console) {
    DedicatedServerCvars cvars{
        .maxclients = register_cvar(console, "sv_maxclients", "8", "most players at once (read at startup)"),
        .maxspectators = register_cvar(console, "sv_maxspectators", "8",
                                       "most spectators at once, on top of the players (read at startup)"),
        .simulator = register_server_simulator_cvars(console),
        .game = register_game_cvars(console),
    };
    return cvars;
}

std::uint64_t clamped_count(const Console& console, CvarHandle handle, float low, float high) {
    float number = console[handle].number;
    // The negated comparison also catches NaN, which compares false with everything and so becomes
    // `low`. With a range of 1 to 64, 0 gives 1, 100 gives 64, and 2.9 is cut to 2.
    if (!(number >= low)) number = low;
    return static_cast<std::uint64_t>(std::min(number, high));
}

ServerHarness::ServerHarness(const std::function<void(Console&)>& configure)
    : server_cvars(register_dedicated_server_cvars(console)),
      host(start_host(console, server_cvars, configure)),
      game(new_game_state(square_world(), server_cvars.game,
                          std::chrono::system_clock::time_point{std::chrono::seconds(1)})) {}

Host ServerHarness::start_host(Console& console, const DedicatedServerCvars& cvars,
                               const std::function<void(Console&)>& configure) {
    // This must come after the server's own registrations, so that `configure` can find those
    // cvars by name, and before the counts below are read.
    if (configure) configure(console);
    std::uint64_t players = clamped_count(console, cvars.maxclients, 1, 64);
    std::uint64_t spectators = clamped_count(console, cvars.maxspectators, 0, 64);
    // Port 0 lets the system pick a free port, so harnesses running side by side do not collide.
    Result<UdpSocket> socket = UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
    if (!socket) {
        ADD_FAILURE() << "bind: " << socket.error();
        std::abort();
    }
    // The chosen port has to be read before the socket is moved into the server.
    uint16_t port = socket->local_address()->port;
    Result<NetServer> net = create_net_server(std::move(*socket), players + spectators, std::string(version_tag), port);
    if (!net) {
        ADD_FAILURE() << "server: " << net.error();
        std::abort();
    }
    HostSettings settings = register_host_cvars(console);
    return new_host(std::move(*net), std::move(settings), players, spectators, 0x0123456789abcdefu);
}

std::size_t ServerHarness::open_client(std::string_view name) {
    Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(port()), name, std::string(version_tag),
                                               generate_keypair(), std::nullopt);
    if (!opened) {
        ADD_FAILURE() << "client: " << opened.error();
        std::abort();
    }
    // Both vectors grow together, so one index serves a client and its events.
    clients.push_back(std::make_unique<NetClient>(std::move(*opened)));
    client_events.emplace_back();
    return clients.size() - 1;
}

std::chrono::nanoseconds ServerHarness::tick_length() const {
    float rate = console[server_cvars.game.tickrate].number;
    // `std::clamp` would let NaN through, and converting that to an integer is undefined. A rate
    // of 250 gives 4,000,000 ns.
    if (std::isnan(rate)) rate = 250;
    rate = std::clamp(rate, 1.0f, 1000.0f);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / static_cast<double>(rate)));
}

void ServerHarness::run_due_ticks() {
    bool ran = false;
    while (now >= next_tick) {
        game_tick(game, tick_length(), console);
        // Stepping from the previous due time rather than from `now` keeps the ticks from
        // drifting. With 4 ms ticks, one round in four runs a tick.
        next_tick += tick_length();
        ++ticks_run;
        ran = true;
    }
    if (ran && after_ticks) after_ticks(*this);
}

void ServerHarness::round() {
    run_due_ticks();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        for (NetEvent& event : clients[i]->poll(now)) client_events[i].push_back(std::move(event));
    }
    set_simulator_from_cvars(host.net.simulator, console, server_cvars.simulator);
    if (hosted) {
        // While hosted, `server_events` and `on_events` receive nothing.
        for (std::string& line : host_update(host, game, console, now, wall_now)) log.push_back(std::move(line));
        now += std::chrono::milliseconds(1);
        return;
    }
    std::vector<ServerEvent> events = poll_server_socket(host.net, now);
    for (ServerEvent& event : take_send_events(host.net)) events.push_back(std::move(event));
    // Recorded before the callback, which may change its list.
    server_events.insert(server_events.end(), events.begin(), events.end());
    if (on_events) on_events(*this, events);
    now += std::chrono::milliseconds(1);
}

std::size_t ServerHarness::connect(std::string_view name) {
    std::size_t index = open_client(name);
    bool connected = run_until([&] { return clients[index]->is_connected(); });
    EXPECT_TRUE(connected) << name;
    return static_cast<std::size_t>(clients[index]->client_number().value_or(0));
}

std::vector<std::string> ServerHarness::reliable_texts(std::size_t index) const {
    std::vector<std::string> texts;
    for (const NetEvent& event : client_events[index]) {
        if (const auto* reliable = std::get_if<NetEvent::Reliable>(&event.value)) {
            texts.emplace_back(reliable->data.begin(), reliable->data.end());
        }
    }
    return texts;
}

}  // namespace varlo::test
