// The snapshot pass as the main loop runs it (visible lists traced by helper
// threads while the snapshots are filled in, snapshots refilled from those
// that left the rings, bytes coded once into kept buffers, items found once
// per pass) against the same passes done plainly: each client's snapshot
// made fresh, its visible players from lists traced pair by pair, its bytes
// from the plain coder and fitting, a plain ring. Two hosts with the same
// connections hold every sealed datagram, which must come out the same.
// 64 players walk about the real duel map (some crouched, some dying, two
// locked in a fight) watched by spectators that follow, fly or stop;
// clients acknowledge recent, old and forgotten snapshots, and passes run
// one to three ticks. Skipped when the free game data was not fetched.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "game/wire.hpp"
#include "net/connection.hpp"
#include "net/net_server.hpp"
#include "net/server_sending.hpp"
#include "net/udp_socket.hpp"
#include "server/host/host.hpp"
#include "server/host/snapshot_assembly.hpp"
#include "server/sim/fights.hpp"
#include "server/sim/snapshot_contents.hpp"
#include "server/sim/visibility.hpp"
#include "server/sim/visible_lists.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/reference_snapshot_coding.hpp"
#include "tests/support/test_data.hpp"
#include "tests/support/test_worlds.hpp"

namespace varlo {
namespace {

constexpr std::size_t players = 64;
constexpr std::size_t spectators = 8;
constexpr std::size_t slots = players + spectators;

// A host whose every slot holds a connection to the same peer, holding what
// it sends in its simulator.
struct HoldingHost {
    Console console{"/nonexistent-varlo-cfg"};
    std::optional<Host> host;

    HoldingHost(const SocketAddress& peer, Instant now) {
        UdpSocket socket = *UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
        const std::uint16_t port = socket.local_address()->port;
        NetServer net = *create_net_server(std::move(socket), slots, std::string(version_tag), port);
        net.simulator.latency = std::chrono::hours(1);
        for (std::size_t slot = 0; slot < slots; ++slot) {
            net.connections[slot] = new_connection(ConnectionSide::Server, static_cast<std::uint32_t>(slot + 1), peer,
                                                   SessionKeys{}, now);
        }
        host.emplace(new_host(std::move(net), register_host_cvars(console), players, spectators, 1));
    }
};

// The visible lists traced pair by pair, every ray of every pair in range.
std::vector<VisibleList> plain_lists(const GameState& state, const GameRules& rules) {
    std::vector<VisibleList> lists(slots);
    for (std::uint64_t viewer = 0; viewer < slots; ++viewer) {
        const Player* seeing = player(state, viewer);
        if (seeing == nullptr) continue;
        for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
            const Player* other = player(state, slot);
            if (other == nullptr || slot == viewer || hidden_by_fight_lock(rules, *seeing, *other, slot)) continue;
            if (can_see_player(state, viewer, slot, rules)) lists[viewer].push_back(slot);
        }
    }
    return lists;
}

// One pass done plainly on the reference host; returns how many snapshots
// had to leave entities out.
std::size_t plain_pass(Host& host, const GameState& state, VisibleLists& lists, const GameRules& rules, bool rebuild,
                       Instant now) {
    std::size_t trimmed = 0;
    if (rebuild) lists.by_slot = plain_lists(state, rules);
    const std::vector<EntityState> candidates = entity_candidates(state);
    const PassPvs pvs = pass_pvs(state);
    for (std::size_t client = 0; client < slots; ++client) {
        std::optional<Snapshot> snapshot = client_snapshot(host, state, lists, candidates, rules, pvs, client);
        if (!snapshot) continue;
        SnapshotAck& ring = host.clients[client].snapshots;
        const Snapshot* base = ring.has_ack != 0 ? find_snapshot(ring.sent, ring.acked) : nullptr;
        const std::size_t used = empty_packet_size + window_bytes(*host.net.connections[client]);
        const std::size_t selected = snapshot->entities.size();
        const std::vector<std::uint8_t> bytes =
            testing::reference_fitted_snapshot_bytes(*snapshot, base, max_datagram_size - used);
        trimmed += snapshot->entities.size() < selected ? 1u : 0u;
        ring.sent.push_back(*snapshot);
        while (ring.sent.size() > snapshot_history_size) ring.sent.pop_front();
        send_unreliable(host.net, client, PacketFlags::None, bytes, now);
    }
    return trimmed;
}

// A number below `below`.
std::uint32_t draw(std::mt19937& random, std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); }

// A slide of up to 48 units that stops at walls, then a fall to the floor.
void walk(const World& world, MoveState& move, std::mt19937& random) {
    const Vec3 body_mins{-15, -15, -24};
    const Vec3 body_maxs{15, 15, 32};
    std::uniform_real_distribution<float> step(-48, 48);
    const TraceResult slide = world.trace(move.origin, move.origin + Vec3{step(random), step(random), 0}, body_mins,
                                          body_maxs);
    if (!slide.start_solid) move.origin = slide.end;
    const TraceResult fall = world.trace(move.origin, move.origin - Vec3{0, 0, 200}, body_mins, body_maxs);
    if (!fall.start_solid) move.origin = fall.end;
}

// What play changes between two passes, as seeded.
void play(GameState& state, std::mt19937& random, std::uint64_t pass) {
    for (std::uint64_t slot = 0; slot < players; ++slot) {
        Player& each = *state.players[slot];
        walk(state.world, each.move, random);
        each.move.crouched = (slot + pass) % 7 == 3;
        each.last_cmd.yaw = static_cast<float>(draw(random, 360));
        each.last_cmd.forward = static_cast<std::int8_t>(static_cast<int>(draw(random, 3)) - 1);
        each.last_cmd_number += 1;
        each.health = static_cast<std::int32_t>(draw(random, 140)) - 20;
        each.hits = static_cast<std::uint32_t>(pass + slot);
        each.knife_attacks = static_cast<std::uint8_t>(draw(random, 256));
        each.damage_dealt = static_cast<std::uint32_t>(draw(random, 5000));
        each.lg_shots += draw(random, 3);
        each.lg_hits += draw(random, 2);
        push_hit_history(each, draw(random, 3) == 0);
        each.last_hit = draw(random, 4) == 0 ? std::nullopt : std::optional<std::uint64_t>{draw(random, 64)};
        if ((slot + pass) % 13 == 5) {
            each.death_time = GameTime{};
        } else {
            each.death_time.reset();
        }
    }
}

// Which snapshot each client says it has: a recent one, an old one, one
// gone from the ring, or none.
void acknowledge(std::vector<HoldingHost*> hosts, std::mt19937& random) {
    for (std::size_t client = 0; client < slots; ++client) {
        const std::uint32_t roll = draw(random, 10);
        const SnapshotAck& sent = hosts[0]->host->clients[client].snapshots;
        for (HoldingHost* each : hosts) {
            SnapshotAck& ack = each->host->clients[client].snapshots;
            if (sent.sent.empty() || roll == 0) {
                ack.has_ack = 0;
                continue;
            }
            ack.has_ack = 1;
            const std::size_t back = roll < 6 ? roll % 3 : roll < 9 ? 30 + roll : 200;
            ack.acked =
                back < sent.sent.size() ? sent.sent[sent.sent.size() - 1 - back].seq : sent.sent.front().seq - 5;
        }
    }
}

// Spectators switch between following, flying and doing neither.
void move_spectators(std::vector<HoldingHost*> hosts, std::uint64_t pass) {
    for (std::size_t i = 0; i < spectators; ++i) {
        for (HoldingHost* each : hosts) {
            SpectatorState& spectator = each->host->clients[players + i].spectator;
            const std::uint64_t mode = (pass / 5 + i) % 3;
            spectator.mode = mode == 0   ? SpectatorMode::following
                             : mode == 1 ? SpectatorMode::free_flight
                                         : SpectatorMode::none;
            spectator.target = (i * 7 + pass) % players;
            spectator.camera.origin = Vec3{static_cast<float>(pass % 50) * 10, static_cast<float>(i) * 40, 100};
            spectator.last_command = static_cast<std::uint32_t>(pass * 3 + i);
        }
    }
}

TEST(SnapshotPassEquivalence, TheLoopsPassSendsWhatThePlainPassSends) {
    if (!testing::game_pk3(test::duel_map_pk3)) GTEST_SKIP() << testing::missing_game_data(test::duel_map_pk3);
    auto world = test::duel_map_world();
    ASSERT_TRUE(world) << world.error();
    GameFixture game;
    game.state.world = std::move(*world);
    game.set("g_fightlock", "1");
    const std::vector<Spawn>& spawns = game.state.world.spawns;
    ASSERT_FALSE(spawns.empty());
    for (std::uint64_t slot = 0; slot < players; ++slot) {
        game.put_player(slot).move.origin = spawns[slot % spawns.size()].origin;
    }
    game.at(0).fight = 1;
    game.at(1).fight = 0;

    const Instant now = Instant{} + std::chrono::seconds(100);
    UdpSocket sink = *UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
    HoldingHost fast(*sink.local_address(), now);
    HoldingHost plain(*sink.local_address(), now);
    VisibleLists fast_lists;
    VisibleLists plain_lists_kept;
    plain_lists_kept.by_slot.resize(slots);
    std::mt19937 random(32);
    std::size_t rebuilds = 0;
    std::size_t trimmed = 0;
    for (std::uint64_t pass = 0; pass < 160; ++pass) {
        play(game.state, random, pass);
        move_spectators({&fast, &plain}, pass);
        acknowledge({&fast, &plain}, random);
        const std::optional<std::uint64_t> last = fast_lists.last_tick;
        game.state.tick_count += 1 + pass % 3 / 2 + (pass % 11 == 0 ? 1 : 0);
        game.state.clock = game_time_after(game.state.clock, std::chrono::milliseconds(4));
        const GameRules rules = game_rules_from_cvars(game.state.cvars.rules, game.console);
        const bool rebuild = list_rebuild_due(last, game.state.tick_count);
        rebuilds += rebuild ? 1u : 0u;

        const std::vector<EntityState> entities =
            assemble_and_send_snapshots(*fast.host, game.state, fast_lists, game.console, now);
        trimmed += plain_pass(*plain.host, game.state, plain_lists_kept, rules, rebuild, now);
        ASSERT_EQ(entities, entity_candidates(game.state));
        ASSERT_EQ(fast_lists.by_slot, plain_lists_kept.by_slot) << "pass " << pass;

        const auto& fast_sent = fast.host->net.simulator.queue;
        const auto& plain_sent = plain.host->net.simulator.queue;
        ASSERT_EQ(fast_sent.size(), plain_sent.size()) << "pass " << pass;
        for (std::size_t i = 0; i < fast_sent.size(); ++i) {
            ASSERT_EQ(fast_sent[i].datagram, plain_sent[i].datagram) << "pass " << pass << ", datagram " << i;
            ASSERT_EQ(fast_sent[i].destination, plain_sent[i].destination);
        }
        for (std::size_t client = 0; client < slots; ++client) {
            const SnapshotAck& ring = fast.host->clients[client].snapshots;
            ASSERT_EQ(ring.sent, plain.host->clients[client].snapshots.sent)
                << "pass " << pass << ", client " << client;
        }
        fast.host->net.simulator.queue.clear();
        plain.host->net.simulator.queue.clear();
    }
    // The run must rebuild the lists often and leave players out of crowded
    // snapshots now and then.
    EXPECT_GT(rebuilds, 3u);
    EXPECT_GT(trimmed, 0u);
}

}  // namespace
}  // namespace varlo
