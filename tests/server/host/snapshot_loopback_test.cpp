// Snapshots after every pass that ran ticks, through the host's own update on
// 127.0.0.1: real clients decode them into their histories and acknowledge
// them in their input messages, as a game client does.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "common/cvar.hpp"
#include "game/wire.hpp"
#include "server/host/snapshot_assembly.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo::test {
namespace {

// What one client saw of its snapshots.
struct ClientView {
    // Holds the decoded snapshots that later deltas are resolved against; the last one is the
    // newest.
    SnapshotHistory history;
    std::size_t taken = 0;  // events read so far
    std::size_t full = 0;
    std::size_t against_base = 0;
    std::size_t undecodable = 0;
    std::optional<std::uint32_t> first_seq;
    bool first_was_full = false;
    // Every sequence this client has reported back, which are the only bases the server may code
    // against.
    std::set<std::uint32_t> acknowledged;
    std::size_t bases_never_acknowledged = 0;
    std::size_t unlike_server = 0;
};

TEST(SnapshotLoopback, ClientsGetAFullSnapshotThenDeltasAgainstWhatTheyAcknowledged) {
    // Room for two players and one spectator, so the third client to connect ends up watching.
    ServerHarness server{[](Console& console) {
        set_cvar(console, *find_cvar(console, "sv_maxclients"), "2");
        set_cvar(console, *find_cvar(console, "sv_maxspectators"), "1");
    }};
    // Set before anyone connects, so that the host's update handles the joins and the test seats
    // nobody itself.
    server.hosted = true;
    VisibleLists lists;
    std::size_t passes = 0;
    // Runs right after a round's ticks and before the host update reads the socket, so an
    // acknowledgement takes effect in a later pass at the earliest.
    server.after_ticks = [&](ServerHarness& s) {
        ++passes;
        assemble_and_send_snapshots(s.host, s.game, lists, s.console, s.now);
    };
    // Clients connect one after another, so slot and client index agree. The code below relies on
    // it, using one number for the views, the client events and the host's clients.
    const std::size_t alice = server.connect("alice");
    const std::size_t bob = server.connect("bob");
    const std::size_t carol = server.connect("carol");
    ASSERT_TRUE(server.run_until([&] { return server.host.clients[carol].spectator.mode == SpectatorMode::free_flight; }));
    ASSERT_NE(player(server.game, alice), nullptr);
    ASSERT_NE(player(server.game, bob), nullptr);

    std::vector<ClientView> views(3);
    const auto read_new_snapshots = [&](std::size_t client) {
        ClientView& view = views[client];
        const std::vector<NetEvent>& events = server.client_events[client];
        // Continues where the last call stopped; the first call also reads what arrived while the
        // others were still connecting.
        for (; view.taken < events.size(); ++view.taken) {
            const auto* data = std::get_if<NetEvent::Unreliable>(&events[view.taken].value);
            if (data == nullptr) continue;
            const std::vector<std::uint8_t>& bytes = data->data;
            // Byte 5, after the tag and the four-byte sequence, is nonzero when a base is used.
            // Bytes 6 to 9 then hold the base's sequence, lowest byte first: 44, 1, 0, 0 means
            // 300.
            const bool delta = bytes.at(5) != 0;
            std::optional<Snapshot> snapshot = read_snapshot(view.history, bytes);
            if (!snapshot) {
                ++view.undecodable;
                continue;
            }
            if (!view.first_seq) {
                view.first_seq = snapshot->seq;
                view.first_was_full = !delta;
            }
            if (delta) {
                ++view.against_base;
                const std::uint32_t base = bytes[6] | bytes[7] << 8 | bytes[8] << 16 |
                                           static_cast<std::uint32_t>(bytes[9]) << 24;
                // Checked before this round's acknowledgement is added, so the set holds only what
                // the client had already reported.
                if (!view.acknowledged.contains(base)) ++view.bases_never_acknowledged;
            } else {
                ++view.full;
            }
            // The server's ring keeps a limited number of snapshots, so the comparison is made as
            // each one arrives and not at the end.
            const Snapshot* kept = find_snapshot(server.host.clients[client].snapshots.sent, snapshot->seq);
            if (kept == nullptr || *kept != *snapshot) ++view.unlike_server;
        }
    };

    const std::size_t passes_before = passes;
    for (int round = 0; round < 400; ++round) {
        server.round();
        for (std::size_t client = 0; client < 3; ++client) {
            read_new_snapshots(client);
            ClientView& view = views[client];
            // Nothing decoded yet means nothing to acknowledge, and `back()` needs a non-empty
            // history.
            if (view.history.empty()) continue;
            const std::uint32_t newest = view.history.back().seq;
            view.acknowledged.insert(newest);
            // Sent every round, even when nothing new came, so a later message makes up for a lost
            // one. The empty command list leaves the acknowledgement as its only news.
            server.clients[client]->send_unreliable(
                write_input_message(InputMessage{.antilag_time = 0, .ack = newest, .commands = {}}), server.now);
        }
    }
    // With 4 ms ticks, 400 rounds of 1 ms make about 100 passes; the bound leaves some slack.
    ASSERT_GE(passes - passes_before, 90u);

    for (std::size_t client = 0; client < 3; ++client) {
        const ClientView& view = views[client];
        SCOPED_TRACE(client);
        EXPECT_TRUE(view.first_was_full);
        EXPECT_EQ(view.undecodable, 0u);
        EXPECT_EQ(view.bases_never_acknowledged, 0u);
        EXPECT_EQ(view.unlike_server, 0u);
        EXPECT_GE(view.against_base, 80u);
        // Snapshots stay full until the first acknowledgement reaches the server, so a few at the
        // start are expected.
        EXPECT_LE(view.full, 3u);
        ASSERT_FALSE(view.history.empty());
    }
    // One snapshot per pass: the harness runs one tick per pass.
    const SnapshotHistory& history = views[alice].history;
    // The sequence is the tick count, so a gap would mean a skipped pass or a lost datagram.
    for (std::size_t i = 1; i < history.size(); ++i) EXPECT_EQ(history[i].seq, history[i - 1].seq + 1);
    // On the open square everyone sees everyone; nobody receives itself.
    ASSERT_EQ(history.back().entities.size(), 1u);
    EXPECT_EQ(history.back().entities[0].slot, bob);
    EXPECT_EQ(history.back().player, player(server.game, alice)->move);
    // The spectator has no entity of its own to leave out, so it receives both players in slot
    // order, and its own state is the host's camera for it.
    const Snapshot& watching = views[carol].history.back();
    ASSERT_EQ(watching.entities.size(), 2u);
    EXPECT_EQ(watching.entities[0].slot, alice);
    EXPECT_EQ(watching.entities[1].slot, bob);
    EXPECT_EQ(watching.player, server.host.clients[carol].spectator.camera);
}

}  // namespace
}  // namespace varlo::test
