// The snapshots of one main-loop pass on a real duel map: assembling, coding
// against the acknowledged base, sealing and sending every client's one, and
// the rebuild of the visible lists every 25 ticks. Two servers: 8 players
// with 8 spectators (half in free flight, half following), and 64 players.
// Needs the fetched free game data (see tests/support/test_data.hpp).
#include <algorithm>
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
#include "common/cvar.hpp"
#include "game/wire.hpp"
#include "net/connection.hpp"
#include "net/net_server.hpp"
#include "net/udp_socket.hpp"
#include "server/sim/game_mode.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"
#include "server/host/snapshot_assembly.hpp"
#include "server/sim/visible_lists.hpp"
#include "world/bsp.hpp"

namespace {

using namespace varlo;

constexpr auto tick_length = std::chrono::milliseconds(4);

// A host whose every slot holds a connection to a socket that nobody reads,
// and a game on the duel map with players spread over its spawn points.
struct Server {
    Console console{"/nonexistent-varlo-cfg"};
    GameCvars cvars = register_game_cvars(console);
    UdpSocket sink;
    std::optional<Host> host;
    GameState game;
    VisibleLists lists;
    Instant now = Instant{} + std::chrono::seconds(100);

    Server(World world, std::size_t players, std::size_t spectators)
        : sink(*UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0))),
          game(new_game_state(std::move(world), cvars,
                              std::chrono::system_clock::time_point{})) {
        const std::size_t slots = players + spectators;
        NetServer net = bench::loopback_net_server(slots, *sink.local_address(), now);
        host.emplace(new_host(std::move(net), register_host_cvars(console), players, spectators, 1));

        const std::vector<Spawn>& spawns = game.world.spawns;
        game.players.resize(players);
        for (std::size_t slot = 0; slot < players; ++slot) {
            Player& placed = game.players[slot].emplace();
            placed.health = 100;
            // Players beyond the spawn points stand beside them, a box apart.
            const auto ring = static_cast<float>(slot / spawns.size());
            placed.move.origin = spawns[slot % spawns.size()].origin + Vec3{32 * ring, 0, 0};
            placed.move.on_ground = true;
            placed.last_cmd.forward = 127;
            for (int shot = 0; shot < 40; ++shot) push_hit_history(placed, shot % 3 == 0);
        }
        for (std::size_t i = 0; i < spectators; ++i) {
            SpectatorState& spectator = host->clients[players + i].spectator;
            if (i % 2 == 0) {
                spectator.mode = SpectatorMode::free_flight;
                spectator.camera.origin = spawns[i % spawns.size()].origin;
                spectator.camera.noclip = true;
            } else {
                spectator.mode = SpectatorMode::following;
                spectator.target = i % players;
            }
        }
    }

    // What the players do between two passes: everyone moves a little, so
    // every entity changes against the base.
    void move_players(std::int64_t pass) {
        const float step = pass % 2 == 0 ? 1.5f : -1.5f;
        for (std::optional<Player>& each : game.players) {
            if (each) each->move.origin.x += step;
        }
        game.clock = game_time_after(game.clock, tick_length);
    }

    // Every client has acknowledged the snapshot it was just sent.
    void acknowledge_all() {
        for (ClientSlot& client : host->clients) {
            SnapshotAck& ack = client.snapshots;
            if (ack.sent.empty()) continue;
            ack.has_ack = 1;
            ack.acked = ack.sent.back().seq;
        }
    }

    std::size_t largest_full_snapshot() const {
        std::size_t largest = 0;
        for (const ClientSlot& client : host->clients) {
            const SnapshotAck& ack = client.snapshots;
            if (!ack.sent.empty()) largest = std::max(largest, write_snapshot(ack.sent.back(), nullptr).size());
        }
        return largest;
    }
};

std::unique_ptr<Server> duel_server(benchmark::State& state, std::size_t players, std::size_t spectators) {
    std::optional<World> world = bench::duel_map_world(state);
    if (!world) return nullptr;
    return std::make_unique<Server>(std::move(*world), players, spectators);
}

// One pass after the ticks, without a rebuild of the visible lists (their
// last rebuild stays in force), each client coded against the snapshot of
// the pass before, which it acknowledged.
void snapshot_pass(benchmark::State& state) {
    std::unique_ptr<Server> server =
        duel_server(state, static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    if (!server) return;
    server->game.tick_count = 25;
    assemble_and_send_snapshots(*server->host, server->game, server->lists, server->console, server->now);
    server->acknowledge_all();
    std::int64_t pass = 0;
    for (auto _ : state) {
        // Ticks 1 to 24 over and over: never a rebuild.
        server->game.tick_count = 1 + static_cast<std::uint64_t>(pass % 24);
        server->move_players(pass++);
        benchmark::DoNotOptimize(
            assemble_and_send_snapshots(*server->host, server->game, server->lists, server->console, server->now));
        server->acknowledge_all();
    }
    state.counters["clients"] = static_cast<double>(server->host->slot_count());
    state.counters["full_bytes_max"] = static_cast<double>(server->largest_full_snapshot());
    std::uint64_t bytes = 0;
    for (const std::optional<Connection>& connection : server->host->net.connections) {
        if (connection) bytes += connection->bytes_sent;
    }
    state.counters["sent_bytes_per_pass"] = static_cast<double>(bytes) / static_cast<double>(pass + 1);
}
BENCHMARK(snapshot_pass)->Args({8, 8})->Args({64, 0})->Unit(benchmark::kMicrosecond);

// The rebuild that a pass reaching a multiple of 25 ticks adds: for every
// player, the line-of-sight test against every other player.
void visible_lists_rebuild(benchmark::State& state) {
    std::unique_ptr<Server> server =
        duel_server(state, static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    if (!server) return;
    const GameRules rules = game_rules_from_cvars(server->game.cvars.rules, server->console);
    const std::size_t slots = server->host->clients.size();
    for (auto _ : state) {
        server->game.tick_count += 25;
        update_visible_lists(server->lists, server->game, slots, rules);
        benchmark::DoNotOptimize(server->lists.by_slot.data());
    }
    std::size_t seen = 0;
    for (const VisibleList& list : server->lists.by_slot) seen += list.size();
    state.counters["clients"] = static_cast<double>(slots);
    state.counters["pairs_in_sight"] = static_cast<double>(seen);
}
BENCHMARK(visible_lists_rebuild)->Args({8, 8})->Args({64, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
