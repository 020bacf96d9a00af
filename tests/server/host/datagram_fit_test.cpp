// Every datagram the server sends is one a client can read: a snapshot that
// would not fit beside the packet's reliable part keeps the players nearest
// the viewer, and the seal refuses anything longer.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "game/wire.hpp"
#include "net/connection.hpp"
#include "net/handshake.hpp"
#include "net/server_sending.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "server/host/snapshot_assembly.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo::test {
namespace {

// Puts the viewer at x and y 0 and the others in slots from 1 up, so their number must stay within
// a byte. The factor 37 shares no divisor with 63 or 5, so the distances run through every step of
// 50 once but out of slot order: with 5 others, slots 1 to 5 stand 50, 150, 250, 100 and 200 away
// along x.
Snapshot crowd_snapshot(std::size_t others) {
    Snapshot snapshot;
    snapshot.seq = 7;
    snapshot.player.origin = {0, 0, 24};
    for (std::size_t i = 0; i < others; ++i) {
        EntityState entity;
        entity.slot = static_cast<std::uint8_t>(i + 1);
        // Farther away the higher the slot, but not in slot order.
        const float distance = static_cast<float>((i * 37) % others + 1) * 50.0f;
        entity.origin = {distance, 3.0f * static_cast<float>(i), 24};
        entity.velocity = {320, -17.5f, 3};
        entity.yaw = 12.25f * static_cast<float>(i);
        snapshot.entities.push_back(entity);
    }
    return snapshot;
}

float distance_from_viewer(const Snapshot& snapshot, const EntityState& entity) {
    const Vec3 eye = snapshot.player.origin;
    return std::hypot(entity.origin.x - eye.x, entity.origin.y - eye.y, entity.origin.z - eye.z);
}

struct FitCase {
    const char* name;
    std::size_t others;
    std::size_t room;
};

class FittedSnapshots : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedSnapshots, KeepTheNearestPlayersThatFitInSlotOrder) {
    const FitCase& c = GetParam();
    const Snapshot whole = crowd_snapshot(c.others);
    // This copy is cut down in place, and whole stays as the measure of what was there.
    Snapshot fitted = whole;
    const std::vector<std::uint8_t> bytes = fitted_snapshot_bytes(fitted, nullptr, c.room);
    // The returned bytes must be exactly the trimmed snapshot written out, so that what is sent
    // and what the caller keeps agree.
    EXPECT_EQ(bytes, write_snapshot(fitted, nullptr));
    // If everything fits, nothing may be dropped or reordered.
    if (write_snapshot(whole, nullptr).size() <= c.room) {
        EXPECT_EQ(fitted, whole);
        return;
    }
    Snapshot bare = whole;
    bare.entities.clear();
    if (write_snapshot(bare, nullptr).size() > c.room) {
        // Not even the bare snapshot fits: no players, and the seal refuses it.
        EXPECT_TRUE(fitted.entities.empty());
        return;
    }
    EXPECT_LE(bytes.size(), c.room);
    // At least one player is missing, so left_out below isn't empty and the result of min_element
    // can be dereferenced.
    ASSERT_LT(fitted.entities.size(), whole.entities.size());
    // The players are chosen by distance but have to be listed by slot.
    EXPECT_TRUE(std::ranges::is_sorted(fitted.entities, {}, &EntityState::slot));
    // Every player left out is at least as far as every one kept.
    float farthest_kept = 0;
    for (const EntityState& kept : fitted.entities) {
        farthest_kept = std::max(farthest_kept, distance_from_viewer(whole, kept));
    }
    std::vector<EntityState> left_out;
    for (const EntityState& entity : whole.entities) {
        if (std::ranges::find(fitted.entities, entity) != fitted.entities.end()) continue;
        left_out.push_back(entity);
        EXPECT_GE(distance_from_viewer(whole, entity), farthest_kept);
    }
    // As many as fit: the nearest of those left out would not have.
    const auto nearest_left_out = std::ranges::min_element(
        left_out, {}, [&](const EntityState& entity) { return distance_from_viewer(whole, entity); });
    // Adds the next nearest player at its place in slot order, so that the size measured is that
    // of a list as it would really be written. If this fitted too, the trimming went too far.
    Snapshot one_more = fitted;
    one_more.entities.push_back(*nearest_left_out);
    std::ranges::sort(one_more.entities, {}, &EntityState::slot);
    EXPECT_GT(write_snapshot(one_more, nullptr).size(), c.room);
}

INSTANTIATE_TEST_SUITE_P(Cases, FittedSnapshots,
                         ::testing::Values(FitCase{"FitsWhole", 63, 4000}, FitCase{"BesideAFullWindow", 63, 1000},
                                           FitCase{"BesideAnEmptyWindow", 63, 2000}, FitCase{"RoomForOne", 5, 160}, FitCase{"RoomForNone", 5, 60}),
                         [](const auto& item) { return std::string(item.param.name); });

// Sixty-four players close together in the open, every one in everyone's
// view, and a reliable window as full as one message makes it.
TEST(CrowdedSnapshots, EveryClientOfAFullServerReadsItsSnapshotBesideAFullWindow) {
    ServerHarness server{[](Console& console) {
        set_cvar(console, *find_cvar(console, "sv_maxclients"), "64");
        set_cvar(console, *find_cvar(console, "sv_maxspectators"), "0");
    }};
    constexpr std::size_t players = 64;
    // Client index and slot must be the same number, since the rest of the test uses one for both.
    for (std::size_t i = 0; i < players; ++i) ASSERT_EQ(server.connect("p" + std::to_string(i)), i);
    // Puts the harness's next tick out of reach, so that the snapshot each client gets is the one
    // sent by hand below.
    server.next_tick = Instant::max();
    server.game.players.resize(players);
    for (std::size_t slot = 0; slot < players; ++slot) {
        Player& placed = server.game.players[slot].emplace();
        // An 8 by 8 grid with 40 units between neighbours, centred on the origin: slot 0 stands at
        // -140, -140 and slot 63 at 140, 140.
        placed.move.origin = {static_cast<float>(slot % 8) * 40.0f - 140.0f,
                              static_cast<float>(slot / 8) * 40.0f - 140.0f, 24};
        placed.health = 100;
        server.host.clients[slot].name = "p" + std::to_string(slot);
        server.host.clients[slot].spectator.mode = SpectatorMode::none;
    }
    // The word print and a space take 6 characters before the text, so the message has exactly the
    // largest allowed size.
    const std::string window_filler = print_message(std::string(max_reliable_message_size - 6, 'w'));
    std::vector<std::string> log;
    for (std::size_t slot = 0; slot < players; ++slot) send_host_message(server.host, slot, window_filler, server.now, log);
    ASSERT_TRUE(log.empty());
    // Events seen so far are counted so that snapshot_of looks only at later ones and can't take
    // an older datagram for the snapshot.
    const std::vector<std::size_t> before = [&] {
        std::vector<std::size_t> counts;
        for (std::size_t i = 0; i < players; ++i) counts.push_back(server.client_events[i].size());
        return counts;
    }();
    // The premise of the test: the filler is still waiting in every window when the snapshots are
    // sent, as no round has run to have it acknowledged.
    for (std::size_t slot = 0; slot < players; ++slot) {
        ASSERT_GE(window_bytes(*server.host.net.connections[slot]), max_reliable_message_size);
    }

    VisibleLists lists;
    server.game.tick_count += 1;
    assemble_and_send_snapshots(server.host, server.game, lists, server.console, server.now);
    EXPECT_TRUE(take_send_log(server.host.net).empty());
    const auto snapshot_of = [&](std::size_t client) -> std::optional<std::vector<std::uint8_t>> {
        for (std::size_t i = before[client]; i < server.client_events[client].size(); ++i) {
            if (const auto* data = std::get_if<NetEvent::Unreliable>(&server.client_events[client][i].value)) {
                return data->data;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(server.run_until([&] {
        for (std::size_t i = 0; i < players; ++i) {
            if (!snapshot_of(i)) return false;
        }
        return true;
    }));
    for (std::size_t client = 0; client < players; ++client) {
        SCOPED_TRACE(client);
        // An empty history for each client, so its snapshot has to be readable without an earlier
        // one.
        SnapshotHistory history;
        const std::optional<Snapshot> snapshot = read_snapshot(history, *snapshot_of(client));
        ASSERT_TRUE(snapshot);
        EXPECT_GT(snapshot->entities.size(), 0u);
        EXPECT_LT(snapshot->entities.size(), players - 1);  // the whole would not have fitted
        // The host has to remember the trimmed snapshot it sent and not the whole.
        EXPECT_EQ(*snapshot, server.host.clients[client].snapshots.sent.back());
        EXPECT_TRUE(server.clients[client]->is_connected());
    }
}

TEST(DatagramSeal, ADatagramLongerThanAClientReadsIsRefusedAndLogged) {
    ServerHarness server;
    const std::size_t slot = server.connect("one");
    const std::size_t before = server.client_events[0].size();
    const std::uint32_t sequence = server.host.net.connections[slot]->out_sequence;
    // The largest payload that still fits once the bytes of an empty packet are taken off the
    // limit. One byte more makes a datagram of 2049 bytes where 2048 are allowed.
    const std::size_t longest = max_datagram_size - empty_packet_size;
    send_unreliable(server.host.net, slot, PacketFlags::None, std::vector<std::uint8_t>(longest + 1, 7), server.now);
    EXPECT_EQ(take_send_log(server.host.net),
              std::vector<std::string>{oversize_datagram_line(slot, max_datagram_size + 1)});
    EXPECT_EQ(oversize_datagram_line(3, 2049),
              "datagram of 2049 bytes for client 3 not sent: longer than the 2048 bytes a client reads");
    // Filled with 8 where the refused one had 7, so the two can be told apart on arrival.
    send_unreliable(server.host.net, slot, PacketFlags::None, std::vector<std::uint8_t>(longest, 8), server.now);
    EXPECT_TRUE(take_send_log(server.host.net).empty());
    // Two numbers have gone: the refused datagram uses one up as well.
    EXPECT_EQ(server.host.net.connections[slot]->out_sequence, sequence + 2);
    ASSERT_TRUE(server.run_until([&] {
        return std::ranges::any_of(server.client_events[0], [](const NetEvent& event) {
            return std::holds_alternative<NetEvent::Unreliable>(event.value);
        });
    }));
    // More rounds give the refused datagram time to show up if it had been sent after all.
    for (int i = 0; i < 20; ++i) server.round();
    std::vector<std::vector<std::uint8_t>> arrived;
    for (std::size_t i = before; i < server.client_events[0].size(); ++i) {
        if (const auto* data = std::get_if<NetEvent::Unreliable>(&server.client_events[0][i].value)) {
            arrived.push_back(data->data);
        }
    }
    EXPECT_EQ(arrived, (std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(longest, 8)}));
    EXPECT_TRUE(server.clients[0]->is_connected());
}

}  // namespace
}  // namespace varlo::test
