// The host update that sends the once-a-second messages ("scores" with its
// "scores+" continuations, and "spectators") to every client, on its own:
// 64 connected players with names on the duel map, every client having
// acknowledged everything before each update, as a client on loopback does
// within the second. A second case leaves a backlog of small messages
// waiting in every client's queue, which the scores' stale copies are
// looked for in. Needs the fetched free game data (see
// tests/support/test_data.hpp).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/duel_map.hpp"
#include "bench/loopback_server.hpp"
#include "net/connection.hpp"
#include "net/net_server.hpp"
#include "net/server_sending.hpp"
#include "net/udp_socket.hpp"
#include "server/host/host.hpp"
#include "server/host/host_update.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_state.hpp"
#include "world/bsp.hpp"

namespace {

using namespace varlo;

struct Server {
    Console console{"/nonexistent-varlo-cfg"};
    GameCvars cvars = register_game_cvars(console);
    UdpSocket sink;
    std::optional<Host> host;
    GameState game;
    // The clients' ends, which acknowledge what the server sent.
    std::vector<Connection> clients;
    Instant now = Instant{} + std::chrono::seconds(100);

    Server(World world, std::size_t players)
        : sink(*UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0))),
          game(new_game_state(std::move(world), cvars, std::chrono::system_clock::time_point{})) {
        const SocketAddress peer = *sink.local_address();
        NetServer net = bench::loopback_net_server(players, peer, now);
        for (std::size_t slot = 0; slot < players; ++slot) {
            const auto id = static_cast<std::uint32_t>(slot + 1);
            clients.push_back(new_connection(ConnectionSide::Client, id, peer, SessionKeys{}, now));
        }
        host.emplace(new_host(std::move(net), register_host_cvars(console), players, 0, 1));
        game.players.resize(players);
        for (std::size_t slot = 0; slot < players; ++slot) {
            reset_client_slot(*host, slot, "player number " + std::to_string(slot), std::nullopt, now);
            Player& placed = game.players[slot].emplace();
            placed.health = 100;
            placed.move.origin = game.world.spawns[slot % game.world.spawns.size()].origin;
        }
        // The first update sends the settings too; the measured ones do not.
        update();
        acknowledge_all();
    }

    void update() {
        host->last_periodic.reset();
        now += std::chrono::milliseconds(1);
        // As the main loop holds them, for one hand-over at the end.
        const HeldSends one_batch{host->net.socket};
        benchmark::DoNotOptimize(host_update(*host, game, console, now, std::chrono::system_clock::time_point{}));
    }

    // Every client acknowledges every message it was sent, the waiting ones
    // as they enter the window.
    void acknowledge_all() {
        for (std::size_t slot = 0; slot < clients.size(); ++slot) {
            Connection& server_end = *host->net.connections[slot];
            while (!server_end.in_flight.empty()) {
                clients[slot].last_reliable_id = server_end.in_flight.back().id;
                std::optional<std::vector<std::uint8_t>> ack = seal_packet(clients[slot], PacketFlags::None, {}, now);
                (void)accept_packet(server_end, *ack, now);
            }
        }
    }

    // Small messages that every client has not taken yet.
    void leave_backlog(std::size_t messages) {
        const std::string text = "print a line the client has not read yet";
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        for (std::size_t slot = 0; slot < clients.size(); ++slot) {
            for (std::size_t i = 0; i < messages; ++i) send_reliable(host->net, slot, bytes, now);
        }
    }
};

std::unique_ptr<Server> duel_server(benchmark::State& state, std::size_t players) {
    std::optional<World> world = bench::duel_map_world(state);
    if (!world) return nullptr;
    return std::make_unique<Server>(std::move(*world), players);
}

void periodic_update(benchmark::State& state) {
    std::unique_ptr<Server> server = duel_server(state, static_cast<std::size_t>(state.range(0)));
    if (!server) return;
    const auto backlog = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        server->acknowledge_all();
        server->leave_backlog(backlog);
        state.ResumeTiming();
        server->update();
    }
    std::size_t connected = 0;
    for (const std::optional<Connection>& connection : server->host->net.connections) connected += connection ? 1u : 0u;
    state.counters["connected"] = static_cast<double>(connected);
}
BENCHMARK(periodic_update)->ArgNames({"players", "backlog"})->Args({64, 0})->Args({64, 100})->Unit(benchmark::kMicrosecond);

}  // namespace
