// The snapshots of a main-loop pass, sent to real clients on 127.0.0.1 and
// decoded there as a client decodes them.
#include "server/host/snapshot_assembly.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "game/eye.hpp"
#include "game/wire.hpp"
#include "server/sim/snapshot_contents.hpp"
#include "server/sim/game_tick.hpp"
#include "tests/server/host/host_fixture.hpp"
#include "tests/support/test_worlds.hpp"
#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "world/bsp.hpp"

namespace varlo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Slots = std::vector<std::uint64_t>;

constexpr auto tick_length = std::chrono::milliseconds(4);
constexpr const char* real_map_pk3 = "pak6-patch088.pk3";

Slots entity_slots(const Snapshot& snapshot) {
    Slots slots;
    for (const EntityState& entity : snapshot.entities) slots.push_back(entity.slot);
    return slots;
}

Slots item_slots(const Snapshot& snapshot) {
    Slots slots;
    for (const SnapshotItem& item : snapshot.items) slots.push_back(item.slot);
    return slots;
}

std::uint32_t u32_at(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool coded_against_base(const Bytes& bytes) { return bytes.at(5) != 0; }

// Four clients connected into slots 0 to 3. The test decides what each
// plays and when a pass runs: the harness runs no ticks of its own.
class SnapshotPasses : public ::testing::Test {
protected:
    SnapshotPasses() {
        // Connecting ran the harness's ticks; from here on the passes count.
        server.next_tick = Instant::max();
        server.game.tick_count = 0;
        server.game.clock = {};
        for (std::size_t i = 0; i < clients; ++i) {
            EXPECT_EQ(server.clients[i]->client_number(), i);
        }
    }

    // A pass that ran `ticks` world ticks: the tick count and the game
    // clock move on, then the snapshots go out.
    std::vector<EntityState> pass(std::uint64_t ticks = 1) {
        for (std::uint64_t i = 0; i < ticks; ++i) {
            server.game.tick_count += 1;
            server.game.clock = game_time_after(server.game.clock, tick_length);
        }
        return assemble_and_send_snapshots(server.host, server.game, lists, server.console, server.now);
    }

    std::size_t arrived(std::size_t client) const {
        return static_cast<std::size_t>(std::ranges::count_if(server.client_events[client], [](const NetEvent& e) {
            return std::holds_alternative<NetEvent::Unreliable>(e.value);
        }));
    }

    // The next snapshot datagram the client receives, once loopback has
    // delivered it.
    Bytes next_datagram(std::size_t client) {
        const std::size_t wanted = taken_[client] + 1;
        if (!server.run_until([&] { return arrived(client) >= wanted; }, 500)) {
            ADD_FAILURE() << "client " << client << " got no snapshot";
            return {};
        }
        std::size_t seen = 0;
        for (const NetEvent& event : server.client_events[client]) {
            const auto* data = std::get_if<NetEvent::Unreliable>(&event.value);
            if (data && seen++ == taken_[client]) {
                taken_[client] += 1;
                return data->data;
            }
        }
        return {};
    }

    // The next snapshot as the client decodes it into its history; it must
    // equal what the server kept in its ring.
    Snapshot next_snapshot(std::size_t client, Bytes* datagram = nullptr) {
        Bytes bytes = next_datagram(client);
        std::optional<Snapshot> snapshot = read_snapshot(histories_[client], bytes);
        if (!snapshot) {
            ADD_FAILURE() << "client " << client << " could not decode its snapshot";
            return {};
        }
        const Snapshot* kept = find_snapshot(server.host.clients[client].snapshots.sent, snapshot->seq);
        if (kept == nullptr) {
            ADD_FAILURE() << "the server did not keep snapshot " << snapshot->seq;
        } else {
            EXPECT_EQ(*snapshot, *kept);
        }
        if (datagram) *datagram = std::move(bytes);
        return *snapshot;
    }

    // What the host records from a client's input message.
    void acknowledge(std::size_t client, std::uint32_t seq) {
        server.host.clients[client].snapshots.has_ack = 1;
        server.host.clients[client].snapshots.acked = seq;
    }

    // Gives loopback time to deliver anything still under way.
    void settle() {
        for (int i = 0; i < 20; ++i) server.round();
    }

    Player& put_player(std::size_t slot, Vec3 origin, std::int32_t health = 100) {
        Player& placed = connected.put_player(slot);
        placed.move.origin = origin;
        placed.health = health;
        return placed;
    }

    void set(std::string_view name, std::string_view value) {
        set_cvar(server.console, *find_cvar(server.console, name), value);
    }

    static constexpr std::size_t clients = 4;
    ConnectedHost connected{clients};
    ServerHarness& server = connected.server;
    VisibleLists lists;

private:
    std::vector<std::size_t> taken_ = std::vector<std::size_t>(clients, 0);
    std::vector<SnapshotHistory> histories_ = std::vector<SnapshotHistory>(clients);
};

TEST_F(SnapshotPasses, APlayerGetsItsStateItsNumbersAndTheOthers) {
    Player& own = put_player(0, {100, 50, 24}, 87);
    own.last_cmd_number = 4711;
    own.move.velocity = {320, 0, 0};
    own.hits = 3;
    own.damage_dealt = 42;
    own.last_hit = 1;
    for (bool hit : {true, false}) push_hit_history(own, hit);
    put_player(1, {-300, 0, 24}, 64).last_cmd.forward = -20;
    connected.put_spectator(2);
    server.host.clients[2].spectator.camera.origin = {0, 0, 500};

    const std::vector<EntityState> entities = pass(25);
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0], entity_state(0, *player(server.game, 0)));
    EXPECT_EQ(entities[1], entity_state(1, *player(server.game, 1)));

    Bytes datagram;
    const Snapshot snapshot = next_snapshot(0, &datagram);
    EXPECT_FALSE(coded_against_base(datagram));
    EXPECT_EQ(snapshot.seq, 25u);
    EXPECT_EQ(snapshot.time_us, 100'000u);
    EXPECT_EQ(snapshot.ack, 4711u);
    EXPECT_EQ(snapshot.health, 87);
    EXPECT_EQ(snapshot.hits, 3);
    EXPECT_EQ(snapshot.damage_dealt, 42u);
    EXPECT_EQ(snapshot.last_hit, std::optional<std::uint8_t>(1));
    EXPECT_EQ(snapshot.lg_accuracy, std::optional<std::uint8_t>(50));
    EXPECT_EQ(snapshot.fight_result, 2);
    EXPECT_EQ(snapshot.player, player(server.game, 0)->move);
    EXPECT_EQ(snapshot.entities, (std::vector<EntityState>{entities[1]}));
    EXPECT_EQ(snapshot.items, (std::vector<SnapshotItem>{{1, 64, std::nullopt}}));

    const Snapshot other = next_snapshot(1);
    EXPECT_EQ(other.entities, (std::vector<EntityState>{entities[0]}));
    EXPECT_EQ(other.items, (std::vector<SnapshotItem>{{0, 87, 50}}));
}

TEST_F(SnapshotPasses, AFreeCameraGetsItsOwnStateAndNoNumbers) {
    put_player(0, {100, 0, 24});
    put_player(1, {-100, 0, 24}).fight = 0;
    server.game.players[0]->fight = 1;
    connected.put_spectator(2);
    SpectatorState& camera = server.host.clients[2].spectator;
    camera.last_command = 0x01020304;
    camera.camera.origin = {0, 40, 24};
    camera.camera.noclip = true;

    pass(25);
    Bytes datagram;
    const Snapshot snapshot = next_snapshot(2, &datagram);
    const Bytes header = {
        1,    0x19, 0, 0, 0,                       // tag, sequence 25
        0,    0,    0, 0, 0,                       // no base
        0xA0, 0x86, 1, 0, 0, 0, 0, 0,              // 100000 µs
        4,    3,    2, 1,                          // the camera's last command
        0,    0,    0, 0,                          // health, hits
        0xFF, 0,    0, 0, 0, 0xFF,                 // no opponent, no damage, no last hit
        0,    0xFF, 0xFF, 0xFF,                    // knife swings, three accuracies
        0,    0,    0,                             // fights, last result, ranked
        0xFF, 0xFF,                                // every field of its state
    };
    ASSERT_GE(datagram.size(), header.size());
    EXPECT_EQ(Bytes(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    EXPECT_EQ(snapshot.player, camera.camera);
    EXPECT_EQ(entity_slots(snapshot), (Slots{0, 1}));  // no hiding for a camera
    EXPECT_TRUE(snapshot.items.empty());
}

TEST_F(SnapshotPasses, AClientThatNeitherPlaysNorSpectatesGetsNothing) {
    put_player(0, {0, 0, 24});
    connected.put_spectator(1);
    // Slots 2 and 3 are connected and neither play nor spectate.
    pass();
    next_snapshot(0);
    next_snapshot(1);
    settle();
    EXPECT_EQ(arrived(2), 0u);
    EXPECT_EQ(arrived(3), 0u);
    EXPECT_TRUE(server.host.clients[2].snapshots.sent.empty());
}

// A free slot and a slot whose connection went are passed over.
TEST_F(SnapshotPasses, OnlyConnectedSlotsAreServed) {
    put_player(0, {0, 0, 24});
    put_player(3, {50, 0, 24});
    server.host.net.connections[3].reset();
    connected.put_spectator(5);  // no connection in slot 5
    const std::vector<EntityState> entities = pass();
    EXPECT_EQ(entities.size(), 2u);
    EXPECT_EQ(entity_slots(next_snapshot(0)), (Slots{3}));
    EXPECT_TRUE(server.host.clients[3].snapshots.sent.empty());
    EXPECT_TRUE(server.host.clients[5].snapshots.sent.empty());
}

TEST_F(SnapshotPasses, AfterTheAcknowledgementSnapshotsAreCodedAgainstIt) {
    put_player(0, {0, 0, 24});
    put_player(1, {200, 0, 24});
    pass();
    Bytes first;
    const Snapshot full = next_snapshot(0, &first);
    EXPECT_FALSE(coded_against_base(first));

    // Not acknowledged yet: full again.
    pass();
    Bytes second;
    next_snapshot(0, &second);
    EXPECT_FALSE(coded_against_base(second));

    acknowledge(0, full.seq);
    server.game.players[1]->move.origin.x = 250;
    pass();
    Bytes third;
    const Snapshot moved = next_snapshot(0, &third);
    EXPECT_TRUE(coded_against_base(third));
    EXPECT_EQ(u32_at(third, 6), full.seq);
    EXPECT_EQ(moved.entities.at(0).origin.x, 250.0f);
    // The header, an unchanged state, one entity with only x, no items.
    EXPECT_EQ(third.size(), snapshot_header_size + 2 + 1 + (1 + 2 + 4) + 1);

    // A sequence the client never got from this server: full.
    acknowledge(0, 999);
    pass();
    Bytes fourth;
    next_snapshot(0, &fourth);
    EXPECT_FALSE(coded_against_base(fourth));
}

TEST_F(SnapshotPasses, ABaseThatLeftTheRingOf64GivesAFullSnapshot) {
    put_player(0, {0, 0, 24});
    put_player(1, {200, 0, 24});
    pass();
    const std::uint32_t first = next_snapshot(0).seq;
    acknowledge(0, first);
    // The ring keeps the 64 latest: passes 2 to 65 still find the first.
    for (int i = 2; i <= 65; ++i) {
        pass();
        Bytes datagram;
        next_snapshot(0, &datagram);
        ASSERT_TRUE(coded_against_base(datagram)) << i;
        ASSERT_EQ(u32_at(datagram, 6), first) << i;
    }
    EXPECT_EQ(server.host.clients[0].snapshots.sent.size(), 64u);
    for (int i = 66; i <= 71; ++i) {
        pass();
        Bytes datagram;
        next_snapshot(0, &datagram);
        ASSERT_FALSE(coded_against_base(datagram)) << i;
    }
    const SnapshotAck& ring = server.host.clients[0].snapshots;
    EXPECT_EQ(ring.sent.size(), 64u);
    EXPECT_EQ(ring.sent.front().seq, first + 7);
    // The numbers the base is looked up by are those of the ring.
    ASSERT_EQ(ring.sent_seqs.size(), ring.sent.size());
    for (std::size_t i = 0; i < ring.sent.size(); ++i) EXPECT_EQ(ring.sent_seqs[i], ring.sent[i].seq) << i;
}

TEST_F(SnapshotPasses, TheSequenceIsTheTickCountAfterThePassesTicks) {
    put_player(0, {0, 0, 24});
    pass();
    const Snapshot before = next_snapshot(0);
    for (int i = 0; i < 3; ++i) game_tick(server.game, tick_length, server.console);
    assemble_and_send_snapshots(server.host, server.game, lists, server.console, server.now);
    const Snapshot after = next_snapshot(0);
    EXPECT_EQ(after.seq, before.seq + 3);
    EXPECT_EQ(after.time_us, before.time_us + 12'000);
    EXPECT_EQ(after.time_us, game_time_us(server.game.clock));
}

TEST_F(SnapshotPasses, OthersSeeAPlayerBelowOneHealthAtZeroItselfAtItsOwnValue) {
    put_player(0, {0, 0, 24});
    put_player(1, {200, 0, 24});
    pass(25);
    next_snapshot(0);
    next_snapshot(1);
    Player& dying = *player(server.game, 1);
    dying.health = -20;
    dying.death_time = server.game.clock;
    pass();  // tick 26: the lists of tick 25 still name player 1
    EXPECT_EQ(next_snapshot(0).items, (std::vector<SnapshotItem>{{1, 0, std::nullopt}}));
    const Snapshot own = next_snapshot(1);
    EXPECT_EQ(own.health, -20);
    EXPECT_EQ(item_slots(own), (Slots{0}));  // kept until the next rebuild
}

TEST_F(SnapshotPasses, VisiblePlayersWhoLeftAreSkippedAndNewcomersWaitForTheRebuild) {
    put_player(0, {0, 0, 24});
    put_player(1, {200, 0, 24});
    put_player(2, {0, 200, 24});
    pass(25);
    EXPECT_EQ(item_slots(next_snapshot(0)), (Slots{1, 2}));
    server.game.players[1].reset();
    put_player(3, {-200, 0, 24});
    pass();
    const Snapshot later = next_snapshot(0);
    EXPECT_EQ(item_slots(later), (Slots{2}));
    EXPECT_EQ(entity_slots(later), (Slots{2, 3}));
    EXPECT_TRUE(next_snapshot(3).items.empty());
    pass(24);  // tick 50
    EXPECT_EQ(item_slots(next_snapshot(0)), (Slots{2, 3}));
}

// Slots 0 and 1 fight 200 units apart; slot 2 stands 300 units from the
// fighter in slot 0, slot 3 follows that fighter.
class FightLockPasses : public SnapshotPasses {
protected:
    void SetUp() override {
        set("g_fightlock", "1");
        set("g_lock_hide_dist", "400");
        put_player(0, {0, 0, 24}).fight = 1;
        put_player(1, {200, 0, 24}).fight = 0;
        put_player(2, {0, 300, 24});
        connected.put_spectator(3, SpectatorMode::following, 0);
        server.host.clients[3].spectator.camera.origin = {900, 900, 100};
    }
};

TEST_F(FightLockPasses, APlayerNearALockedFighterIsHiddenFromItTheOpponentNever) {
    pass(25);
    Snapshot fighter = next_snapshot(0);
    EXPECT_EQ(entity_slots(fighter), (Slots{1}));
    EXPECT_EQ(item_slots(fighter), (Slots{1}));
    // The third player is not fighting: it sees both.
    EXPECT_EQ(entity_slots(next_snapshot(2)), (Slots{0, 1}));
    const Snapshot follower = next_snapshot(3);
    EXPECT_EQ(entity_slots(follower), (Slots{0, 1}));
    EXPECT_EQ(item_slots(follower), (Slots{1}));

    // At 500 units the third player is in view of the fighter again, its
    // entity at once, its health and accuracy from the next rebuild.
    server.game.players[2]->move.origin = {0, 500, 24};
    pass();
    fighter = next_snapshot(0);
    EXPECT_EQ(entity_slots(fighter), (Slots{1, 2}));
    EXPECT_EQ(item_slots(fighter), (Slots{1}));
    next_snapshot(2);
    next_snapshot(3);
    pass(24);
    EXPECT_EQ(item_slots(next_snapshot(0)), (Slots{1, 2}));
}

TEST_F(FightLockPasses, AFollowerGetsTheFightersNumbersAndItsOwnState) {
    Player& fighter = *player(server.game, 0);
    fighter.health = 55;
    fighter.damage_dealt = 30;
    fighter.fights_ended = 4;
    fighter.lg_shots = 10;
    fighter.lg_hits = 4;
    SpectatorState& follower = server.host.clients[3].spectator;
    follower.last_command = 77;
    fighter.last_cmd_number = 12;
    pass(25);
    const Snapshot own = next_snapshot(0);
    const Snapshot watched = next_snapshot(3);
    EXPECT_EQ(watched.ack, 77u);
    EXPECT_EQ(watched.player, follower.camera);
    EXPECT_EQ(watched.health, 55);
    EXPECT_EQ(watched.opponent, std::optional<std::uint8_t>(1));
    EXPECT_EQ(watched.fight_accuracy, std::optional<std::uint8_t>(40));
    // Apart from the client's own command number and state, and the
    // fighter's entity, the follower gets what the fighter gets.
    Snapshot same = watched;
    same.ack = own.ack;
    same.player = own.player;
    same.entities = own.entities;
    EXPECT_EQ(same, own);
    EXPECT_EQ(entity_slots(watched), (Slots{0, 1}));
}

TEST_F(SnapshotPasses, AFollowedPlayerIsSentThoughTheVisibleSetLeavesItOut) {
    // Cluster 1 is not in its own row: the followed player in it cannot see
    // its own box, nor the player in cluster 0.
    server.game.world = world_of({}, two_rooms_tree());
    server.game.world.tree->visibility_rows[1] = 0b100;
    put_player(0, {100, 100, 0});    // cluster 0
    put_player(1, {-100, 100, 0});   // cluster 1
    put_player(2, {-100, -100, 0});  // cluster 2
    connected.put_spectator(3, SpectatorMode::following, 1);
    server.host.clients[3].spectator.camera.origin = {100, 100, 0};
    pass();
    EXPECT_EQ(entity_slots(next_snapshot(1)), (Slots{2}));
    EXPECT_EQ(entity_slots(next_snapshot(3)), (Slots{1, 2}));

    // Following a slot that has no player: the camera's own view.
    server.host.clients[3].spectator.target = 5;
    pass();
    const Snapshot camera = next_snapshot(3);
    EXPECT_EQ(entity_slots(camera), (Slots{0, 2}));
    EXPECT_EQ(camera.health, 0);
    EXPECT_EQ(camera.fight_result, 0);
}

// Players on spawn points of a real duel map: spawn 0 and spawn 5 lie in
// rooms whose clusters cannot see each other; spawn 13 is in sight of 0.
TEST_F(SnapshotPasses, OnARealMapRoomsThatCannotSeeEachOtherExchangeNoPlayers) {
    if (!testing::game_pk3(real_map_pk3)) GTEST_SKIP() << testing::missing_game_data(real_map_pk3);
    const std::optional<std::vector<std::uint8_t>> bytes = testing::game_data_map_bytes(real_map_pk3, "pul1duel-oa");
    ASSERT_TRUE(bytes.has_value());
    std::expected<World, MapError> world = load_bsp("pul1duel-oa", *bytes);
    ASSERT_TRUE(world.has_value());
    server.game.world = std::move(*world);
    const std::vector<Spawn>& spawns = server.game.world.spawns;
    ASSERT_GE(spawns.size(), 14u);
    put_player(0, spawns[0].origin);
    put_player(1, spawns[5].origin);
    put_player(2, spawns[13].origin);
    connected.put_spectator(3);
    server.host.clients[3].spectator.camera.origin = spawns[0].origin;
    const MoveState& first_room = player(server.game, 0)->move;
    const MoveState& second_room = player(server.game, 1)->move;
    ASSERT_FALSE(player_box_in_pvs(server.game.world, eye_position(first_room), second_room));
    ASSERT_FALSE(player_box_in_pvs(server.game.world, eye_position(second_room), first_room));

    pass(25);
    const Snapshot a = next_snapshot(0);
    EXPECT_EQ(entity_slots(a), (Slots{2}));
    EXPECT_EQ(item_slots(a), (Slots{2}));
    const Snapshot b = next_snapshot(1);
    EXPECT_EQ(entity_slots(b), (Slots{2}));  // in its set, though out of sight
    EXPECT_TRUE(b.items.empty());
    EXPECT_EQ(entity_slots(next_snapshot(2)), (Slots{0, 1}));
    // A camera in the first room sees the players there and not the other.
    EXPECT_EQ(entity_slots(next_snapshot(3)), (Slots{0, 2}));
}

}  // namespace
}  // namespace varlo::test
