// The work after a pass's world ticks in the server's own loop: a real
// client's snapshots, and the server demo fed with the same pass.

#include "varlo-ds/after_ticks.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "game/wire.hpp"
#include "server/sim/game_state.hpp"
#include "tests/support/demo_file_reader.hpp"
#include "tests/varlo-ds/server_fixture.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Installs the after-ticks step into the server's pass and then reads, as a client, what that step
// sent. A test runs pass(), calls poll_clients() to collect the arrived events, and only then
// new_snapshots(), which decodes the events past the shared position. Both tests join one real
// client; the second goes on to read the finished demo file back.
class AfterTicks : public test::StartedServerTest {
protected:
    AfterTicks() { steps.after_ticks = after_ticks_step(clock); }

    // The snapshots that came to the client since the last call, decoded
    // into its history.
    std::vector<Snapshot> new_snapshots(std::size_t client) {
        std::vector<Snapshot> found;
        for (; taken < events[client].size(); ++taken) {
            const auto* data = std::get_if<NetEvent::Unreliable>(&events[client][taken].value);
            // Other kinds of event are skipped but still counted in taken, so the next call
            // doesn't look at them again.
            if (data == nullptr) continue;
            std::optional<Snapshot> snapshot = read_snapshot(history, data->data);
            EXPECT_TRUE(snapshot.has_value());
            if (snapshot) found.push_back(*snapshot);
        }
        return found;
    }

    SnapshotHistory history;
    // Index of the first event not yet read. There is one position and one history for the
    // fixture, not one per client, so a test should keep to a single client index.
    std::size_t taken = 0;
};

TEST_F(AfterTicks, EveryPassWithTicksSendsOneSnapshotAndAPassWithoutSendsNone) {
    start();
    const std::size_t anna = join("anna");
    ASSERT_TRUE(pass_until([&] { return player(server->game, 0) != nullptr; }));
    poll_clients();
    // Uses up the snapshots sent during the join, so the count below covers a single pass.
    new_snapshots(anna);

    clock.time += 10ms;  // three ticks are due in the next pass
    const PassResult result = pass();
    ASSERT_EQ(result.ticks, 3u);
    poll_clients();
    std::vector<Snapshot> got = new_snapshots(anna);
    ASSERT_EQ(got.size(), 1u);
    // The sequence number is the tick count after the last of the three ticks, so it can jump by
    // more than one between snapshots.
    EXPECT_EQ(got[0].seq, static_cast<std::uint32_t>(server->game.tick_count));
    EXPECT_EQ(got[0].player, player(server->game, 0)->move);

    // A longer tick is not due yet in the next pass: no snapshot.
    set_cvar(server->console, server->game.cvars.tickrate, "100");
    ASSERT_EQ(pass().ticks, 0u);
    poll_clients();
    EXPECT_TRUE(new_snapshots(anna).empty());
    ASSERT_EQ(pass().ticks, 1u);
    poll_clients();
    EXPECT_EQ(new_snapshots(anna).size(), 1u);
}

TEST_F(AfterTicks, TheDemoStartsWithAPlayerAndRecordsEveryPassThatTicked) {
    start({"+set", "sv_demos", "1"});
    // Drops the start-up lines; the check after the loop fails on any printed line.
    forget_output();
    for (int i = 0; i < 5; ++i) pass();
    EXPECT_TRUE(output().empty()) << "nobody plays yet";
    join("anna");
    const auto started = [&] {
        return std::ranges::any_of(output(), [](const std::string& l) { return l.starts_with("server demo started: "); });
    };
    ASSERT_TRUE(pass_until(started));
    // A named copy keeps the iterator found below valid until the path is cut out of its line.
    const Lines printed = output();
    const auto line = std::ranges::find_if(printed, [](const std::string& l) {
        return l.starts_with("server demo started: ");
    });
    const std::string path = line->substr(std::string_view("server demo started: ").size());
    // Counts passes that ticked, not ticks: a pass with three ticks adds one, like the one
    // snapshot it records.
    int ticked = 0;
    while (ticked < 10) ticked += pass().ticks > 0 ? 1 : 0;
    type({"quit"});
    EXPECT_FALSE(pass().go_on);
    EXPECT_EQ(output().back(), "server demo saved: " + path);

    std::optional<test::ReadDemoFile> demo = test::read_demo_file(path);
    ASSERT_TRUE(demo);
    std::optional<std::vector<Snapshot>> snapshots = demo->snapshots();
    ASSERT_TRUE(snapshots);
    // Ten ticking passes were counted after the start line appeared, and at least one more must be
    // in the file.
    EXPECT_GE(snapshots->size(), 11u);
    ASSERT_FALSE(snapshots->empty());
    ASSERT_EQ(snapshots->back().entities.size(), 1u);
    EXPECT_EQ(snapshots->back().entities[0].slot, 0);
    // Gaps are fine, since a pass may run several ticks; a repeated or falling number is not.
    for (std::size_t i = 1; i < snapshots->size(); ++i) {
        EXPECT_GT((*snapshots)[i].seq, (*snapshots)[i - 1].seq) << i;
    }
}

}  // namespace
}  // namespace varlo
