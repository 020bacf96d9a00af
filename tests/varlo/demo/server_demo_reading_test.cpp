// A server demo as the dedicated server's recorder writes it, during a game
// on the square map, read back whole by the client's reader.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/version_tag.hpp"
#include "server/host/host.hpp"
#include "server/host/server_demo_recorder.hpp"
#include "tests/support/demo_file_reader.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/time_zone.hpp"
#include "varlo/demo/demo_reader.hpp"

namespace varlo {
namespace {

using std::chrono::milliseconds;

// Records three seconds of a two-player game on a hand-driven clock, then reads the finished file
// twice: once with the test support's walker and once with the client's reader. The walker's
// records are the reference for times, texts and snapshots, while a few fixed values pin the ends
// of the recording. Passes must run in time order, and the recorder must be finished before either
// reading.
TEST(ServerDemoReading, EveryRecordOfAServerDemoReadsBack) {
    test::InZone utc{"UTC"};
    testing::TempFolder temp;
    GameFixture game;
    ServerDemoRecorder recorder = register_host_cvars(game.console).demo_recorder;
    recorder.folder = temp / "serverdemos";
    game.set("sv_demos", "1");
    game.put_player(0, 150);
    game.put_player(2, 80);
    // The file name carries this instant as local time, so the zone is pinned to UTC above; in
    // another zone the path looked up below would not exist.
    const std::chrono::system_clock::time_point wall{std::chrono::seconds(1'772'396'107)};

    std::vector<EntityState> players(2);
    players[0].slot = 0;
    players[1].slot = 2;
    std::uint64_t ms = 0;
    auto pass = [&] {
        game.state.clock = game_time_after(GameTime{}, milliseconds(ms));
        game.state.tick_count += 1;
        return record_server_demo(recorder, game.state, game.console, players, version_tag, wall);
    };
    ASSERT_EQ(pass().size(), 1u);  // "server demo started: ..."
    // Sent after the first pass, which opened the demo, and before the clock moves on. It is
    // therefore stamped at time 0 and is the last text of the file.
    EXPECT_EQ(record_host_message(recorder, game.state.clock, "print hello\n"), std::nullopt);
    for (ms = 4; ms <= 3000; ms += 4) {
        players[0].origin.x = static_cast<float>(ms);
        players[1].yaw = static_cast<float>(ms % 360);
        players[1].firing = ms % 100 < 50;
        (void)pass();
    }
    ASSERT_TRUE(finish_server_demo(recorder));

    const std::filesystem::path path = recorder.folder / "2026-03-01_20-15-07_square_server.vdemo";
    const std::optional<test::ReadDemoFile> walked = test::read_demo_file(path);
    ASSERT_TRUE(walked);
    const std::optional<std::vector<Snapshot>> expected_snapshots = walked->snapshots();
    ASSERT_TRUE(expected_snapshots);

    EXPECT_EQ(read_demo_file_header(path), version_tag);
    Result<DemoBytes> data = read_demo_bytes(path);
    ASSERT_TRUE(data) << data.error();
    Result<DemoReader> reader = read_demo_header(*data);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->version, version_tag);

    std::vector<std::string> texts;
    std::vector<Snapshot> snapshots;
    std::vector<std::uint64_t> times;
    for (;;) {
        Result<std::optional<DemoRecord>> next = read_demo_record(*reader);
        ASSERT_TRUE(next) << next.error();
        // A failed result is a damaged record and ends the test; a good result holding nothing is
        // the regular end of the demo.
        if (!*next) break;
        times.push_back((*next)->time_us);
        if (auto* text = std::get_if<std::string>(&(*next)->content)) texts.push_back(*text);
        if (auto* snapshot = std::get_if<Snapshot>(&(*next)->content)) snapshots.push_back(*snapshot);
    }
    ASSERT_EQ(times.size(), walked->records.size());
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], walked->records[i].time_us) << i;
    EXPECT_EQ(texts, walked->texts());
    EXPECT_EQ(texts.front(), "map square");
    EXPECT_EQ(texts.back(), "print hello\n");
    // One snapshot per pass: the one at 0 ms plus 3000 / 4 = 750 in the loop.
    ASSERT_EQ(snapshots.size(), 751u);
    EXPECT_EQ(snapshots, *expected_snapshots);
    EXPECT_EQ(snapshots.back().entities.at(0).origin.x, 3000.0f);
    EXPECT_EQ(times.back(), 3'000'000u);
}

}  // namespace
}  // namespace varlo
