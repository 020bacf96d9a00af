// Watching demos from the data folder of a temporary HOME: opening and its
// refusals, the clock and its speed and pause, seeks, what each record
// becomes, the demo commands' texts and the server clock estimate; over
// demos built byte by byte, written by the game's demo writer and written by
// the dedicated server's own recorder.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/version_tag.hpp"
#include "game/demo_writer.hpp"
#include "platform/buffered_file_writer.hpp"
#include "server/host/host.hpp"
#include "server/host/server_demo_recorder.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/time_zone.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"
#include "varlo/demo/demo_controls.hpp"
#include "varlo/demo/playback.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bytes_of;
using test::DemoBytesBuilder;
using test::numbered_snapshot;

// Demo files are put under a temporary home, opened by name and played by calling `step_playback`
// with instants chosen by hand. Each step moves the demo clock by the time since the last step,
// multiplied by the speed, and returns the records now due as network events; the next record
// waits in `pending_record`. A seek fills `event_queue`, which the following step hands over. The
// first step after opening or seeking has no earlier frame to measure from and leaves the clock
// still, so tests step once before they expect movement.
const Instant start = Instant{} + 1h;

// Each event as "text ..." or "snap {seq}"; snapshots must be full messages.
std::vector<std::string> described(const std::vector<NetEvent>& events) {
    std::vector<std::string> out;
    for (const NetEvent& event : events) {
        if (const auto* text = std::get_if<NetEvent::Reliable>(&event.value)) {
            out.push_back("text " + std::string(text->data.begin(), text->data.end()));
        } else if (const auto* data = std::get_if<NetEvent::Unreliable>(&event.value)) {
            // A new history for each event holds no base, so a delta could not be decoded. Reading
            // "snap" therefore shows that playback passes whole snapshots on, even when the file
            // stores deltas.
            SnapshotHistory fresh;
            const std::optional<Snapshot> snapshot = read_snapshot(fresh, data->data);
            out.push_back(snapshot ? "snap " + std::to_string(snapshot->seq) : "not a full snapshot");
        } else {
            out.push_back("other event");
        }
    }
    return out;
}

// The lookup of demos by name goes through the environment, so the fixture points it at a
// temporary folder. `env` is declared after `home` and so is destroyed first, while the folder
// still exists.
struct Playing : ::testing::Test {
    testing::TempFolder home;
    testing::ScopedEnv env;

    Playing() {
        // With this variable unset, `HOME` alone decides where the data folder is, whatever the
        // machine running the tests has set.
        env.unset("LOCALAPPDATA");
        env.set("HOME", home.path().string());
    }

    // Writes the bytes as they are, without checking them, so tests can also store demos that must
    // be refused. The folder is the one under `.varlo`, either `demos` or `serverdemos`.
    std::filesystem::path put(const std::string& folder, const std::string& stem, const DemoBytesBuilder& demo) {
        const std::filesystem::path path = home / ".varlo" / folder / (stem + ".vdemo");
        testing::write_file(path, std::string(demo.bytes.begin(), demo.bytes.end()));
        return path;
    }

    // A failed open is reported and gives an empty `Playback`, so the caller never reads the value
    // of a failed result. Playback opens at `start`, which is also where its virtual instant
    // begins.
    Playback opened(const std::string& name) {
        Result<Playback> playback = open_demo(name, start, version_tag);
        EXPECT_TRUE(playback) << playback.error();
        return playback ? std::move(*playback) : Playback{};
    }
};

// A 20-second demo: the state texts at 0, then every second a snapshot,
// with chat and a scoreboard change along the way.
DemoBytesBuilder twenty_seconds() {
    DemoBytesBuilder demo;
    demo.header().text(0, "map square").text(0, "pmove 1 2 3").text(0, "client 2").text(0, "scores old");
    for (std::uint32_t second = 0; second <= 20; ++second) {
        // A record's time is given as the distance from the one before, so only the snapshots move
        // time forward and the texts at 0 share the second of the snapshot before them. Snapshot n
        // + 1 is at second n, which makes 21 snapshots over 20 seconds.
        demo.snapshot(second == 0 ? 0 : 1'000'000, numbered_snapshot(second + 1, static_cast<float>(second)));
        if (second == 5) demo.text(0, "say hello").text(0, "scores new").text(0, "scores+ more rows");
        if (second == 7) demo.text(0, "print frag");
    }
    return demo;
}

TEST_F(Playing, OpeningRefusesWhatCannotPlay) {
    put("demos", "alien", DemoBytesBuilder{}.header("VDEM", 1, bytes_of("0.0.3-p16")).text(0, "map square"));
    put("demos", "junk", DemoBytesBuilder{}.header("VDEX"));
    DemoBytesBuilder broken;
    broken.header().text(0, "map square");
    const Snapshot base = numbered_snapshot(1);
    // The second snapshot is coded against number 1, which the file does not hold, so it cannot be
    // decoded.
    broken.snapshot(4000, numbered_snapshot(2), &base);
    put("demos", "broken", broken);
    // The first record is good and the bad kind comes second: opening reads through the records,
    // not just the header.
    put("demos", "unknown", DemoBytesBuilder{}.header().text(5, "a").record(4, 5, bytes_of("x")));

    const std::filesystem::path missing = home / ".varlo" / "demos" / "none.vdemo";
    // The expected text for `alien` spells out this build's version, so it has to change together
    // with `version_tag`. Its name is given with the extension, which the message leaves out.
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"none", "can't open " + missing.string() + ": No such file or directory"},
        {"junk", "junk: not a varlo demo"},
        {"alien.vdemo",
         "alien was recorded with version 0.0.3-p16; this game is 0.0.4-p17, and that version isn't installed "
         "(control panel: version picker)"},
        {"broken", "broken: broken snapshot in demo"},
        {"unknown", "unknown: unknown demo record 4"},
    };
    for (const auto& c : cases) {
        Result<Playback> playback = open_demo(c.name, start, version_tag);
        ASSERT_FALSE(playback) << c.name;
        EXPECT_EQ(playback.error(), c.message);
    }
}

TEST_F(Playing, OpensWithItsLengthAndEverythingAtRest) {
    DemoBytesBuilder demo = twenty_seconds();
    // Cut inside a last record: it plays up to the cut.
    demo.text(500'000, "print cut off");
    // Removing three bytes leaves the last record's length field promising more than the file
    // holds. Opening accepts this, as when a recording was interrupted, but the record doesn't
    // count: the length stays 20 s, not 20.5 s.
    demo.bytes.resize(demo.bytes.size() - 3);
    // The name alone is enough to find a demo in the server's folder too.
    put("serverdemos", "round", demo);

    const Playback playback = opened("round.vdemo.vdemo");
    EXPECT_EQ(playback.name, "round");
    EXPECT_EQ(playback.length_us, 20'000'000u);
    EXPECT_EQ(playback.current_time_us, 0u);
    EXPECT_EQ(playback.speed, 1.0f);
    EXPECT_FALSE(playback.paused);
    EXPECT_FALSE(playback.map);
    EXPECT_FALSE(playback.recording_client);
    EXPECT_FALSE(playback.pending_record);
    EXPECT_FALSE(playback.recorded_input);
    EXPECT_FALSE(playback.last_frame_instant);
    EXPECT_TRUE(playback.event_queue.empty());
    EXPECT_EQ(playback.virtual_instant, start);
    // Opening has read to the end to find the length, so the reader must be back at the first
    // record.
    EXPECT_EQ(playback.reader.time_us, 0u);
    // The header is 4 bytes of magic, 4 of format, 2 for the length of the version and 9 for the
    // version itself: 19.
    EXPECT_EQ(playback.reader.position, 19u);  // right after the header
}

TEST_F(Playing, ANameWithASlashIsAPathAndItsStemTheName) {
    testing::TempFolder elsewhere;
    const std::filesystem::path path = elsewhere / "sub" / "clip.vdemo";
    const DemoBytesBuilder demo = DemoBytesBuilder{}.header().text(0, "map square");
    testing::write_file(path, std::string(demo.bytes.begin(), demo.bytes.end()));
    // The path is given without its extension, which opening adds. The folder lies outside the
    // temporary home, so the lookup by name could not have found it.
    const Playback playback = opened((elsewhere / "sub" / "clip").string());
    EXPECT_EQ(playback.name, "clip");
}

TEST_F(Playing, AllAtTimeZeroPlaysInTheFirstFrameAndShowsTheEnd) {
    put("demos", "still", DemoBytesBuilder{}.header().text(0, "map square").snapshot(0, numbered_snapshot(1)));
    Playback playback = opened("still");
    EXPECT_EQ(playback.length_us, 0u);
    // No time has passed in the first frame, but records at the clock's own time are due, so both
    // are delivered.
    EXPECT_EQ(described(step_playback(playback, start)), (std::vector<std::string>{"text map square", "snap 1"}));
    // The end is shown once the clock reaches the length, which for a length of 0 is at once.
    EXPECT_EQ(demo_line(playback), "demo still  0:00 / 0:00  end");
}

TEST_F(Playing, AHeaderOnlyDemoHasNoLength) {
    put("demos", "empty", DemoBytesBuilder{}.header());
    Playback playback = opened("empty");
    EXPECT_EQ(playback.length_us, 0u);
    // There is nothing to deliver and the end is already reached, so stepping returns no events.
    EXPECT_TRUE(step_playback(playback, start + 1s).empty());
}

TEST_F(Playing, SpeedSixteenPlaysEightHundredMillisecondsOfAFiftyMillisecondFrame) {
    DemoBytesBuilder demo;
    demo.header().text(0, "map square");
    // Snapshot n is at n * 4 ms, so the last one, 300, ends the demo at 1.2 s.
    for (std::uint32_t seq = 1; seq <= 300; ++seq) demo.snapshot(4000, numbered_snapshot(seq));
    put("demos", "fast", demo);
    Playback playback = opened("fast");
    // A speed that is accepted returns no text.
    ASSERT_FALSE(demo_speed_command(&playback, std::vector<std::string>{"16"}));

    EXPECT_EQ(described(step_playback(playback, start)), (std::vector<std::string>{"text map square"}));
    // 50 ms at speed 16 are 800 ms of demo, which at one snapshot each 4 ms makes 200 of them.
    const std::vector<std::string> events = described(step_playback(playback, start + 50ms));
    EXPECT_EQ(playback.current_time_us, 800'000u);
    EXPECT_EQ(playback.virtual_instant, start + 800ms);
    ASSERT_EQ(events.size(), 200u);
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], "snap " + std::to_string(i + 1));
    ASSERT_TRUE(playback.pending_record);
    // Snapshot 201 at 804 ms was read to find out that it is not due yet. It has to be kept for
    // the next frame, or it would be lost.
    EXPECT_EQ(playback.pending_record->time_us, 804'000u);

    // The clock stops at the length, never past it.
    (void)step_playback(playback, start + 10s);
    EXPECT_EQ(playback.current_time_us, 1'200'000u);
    EXPECT_EQ(playback.virtual_instant, start + 1200ms);
    // The clock text drops the fraction, so 1.2 s shows as 0:01 for both position and length.
    EXPECT_EQ(demo_line(playback), "demo fast  0:01 / 0:01  x16  end");
}

TEST_F(Playing, PausingAndUnpausingDoesNotSkip) {
    put("demos", "round", twenty_seconds());
    Playback playback = opened("round");
    (void)step_playback(playback, start);
    (void)step_playback(playback, start + 2s);
    EXPECT_EQ(playback.current_time_us, 2'000'000u);
    ASSERT_FALSE(demo_pause_command(&playback));
    EXPECT_EQ(demo_line(playback), "demo round  0:02 / 0:20  paused");
    // The frame during the pause delivers nothing but still has to move the instant that the next
    // frame measures from.
    EXPECT_TRUE(step_playback(playback, start + 7s).empty());
    EXPECT_EQ(playback.current_time_us, 2'000'000u);
    EXPECT_EQ(playback.virtual_instant, start + 2s);
    ASSERT_FALSE(demo_pause_command(&playback));
    // The last frame was at 7 s, so one second passes and the clock goes from 2 s to 3 s, where
    // snapshot 4 is. Measured from the frame before the pause, it would jump by six seconds.
    EXPECT_EQ(described(step_playback(playback, start + 8s)), (std::vector<std::string>{"snap 4"}));
    EXPECT_EQ(playback.current_time_us, 3'000'000u);
    EXPECT_EQ(demo_line(playback), "demo round  0:03 / 0:20");
}

TEST_F(Playing, TheMapIsLoadedOnceAndTheRecordingClientIsKept) {
    put("demos", "maps",
        DemoBytesBuilder{}
            .header()
            .text(0, "map a")
            .text(0, "map a")
            .text(0, "map b")
            .text(0, "client 3")
            .text(0, "map")
            .text(0, "")
            .text(0, "client")
            .text(0, "say client 4"));
    Playback playback = opened("maps");
    // The second "map a" is dropped because that map is already loaded, and "client 3" is taken in
    // by playback without being passed on. A bare "map" or "client" has no value to act on and
    // goes through as ordinary text, as does a line with "client" further inside.
    EXPECT_EQ(described(step_playback(playback, start)),
              (std::vector<std::string>{"text map a", "text map b", "text map", "text ", "text client",
                                        "text say client 4"}));
    EXPECT_EQ(playback.map, "b");
    EXPECT_EQ(playback.recording_client, 3u);

    std::vector<NetEvent> queue;
    // A client text whose value is not a number clears the earlier one instead of leaving it in
    // place, and is not queued either.
    apply_demo_record(playback, DemoRecord{0, std::string("client x")}, queue);
    EXPECT_FALSE(playback.recording_client);
    // The em space counts as white space here, and a leading plus is accepted.
    apply_demo_record(playback, DemoRecord{0, std::string("client\u2003+7")}, queue);
    EXPECT_EQ(playback.recording_client, 7u);
    EXPECT_TRUE(queue.empty());
}

TEST_F(Playing, TheLatestInputIsTheRecordedInput) {
    UserCmd knife;
    knife.yaw = 30;
    knife.weapon = 1;
    UserCmd gun;
    gun.pitch = -10;
    DemoBytesBuilder demo;
    // Kind 3 is an input record. It changes only `recorded_input` and gives the main loop no
    // event, so the first frame returns an empty list.
    demo.header().record(3, 0, test::input_payload({knife})).record(3, 10'000, test::input_payload({gun}));
    put("demos", "inputs", demo);
    Playback playback = opened("inputs");
    EXPECT_TRUE(step_playback(playback, start).empty());
    ASSERT_TRUE(playback.recorded_input);
    EXPECT_EQ(*playback.recorded_input, knife);
    (void)step_playback(playback, start + 10ms);
    // The second input replaces the first as a whole: the knife's yaw and weapon don't linger.
    EXPECT_EQ(*playback.recorded_input, gun);
}

TEST_F(Playing, ASeekDeliversTheStateAndTheLastTenthOfASecond) {
    DemoBytesBuilder demo;
    demo.header().text(0, "map square").text(0, "scores first").text(0, "client 1");
    for (std::uint32_t seq = 1; seq <= 100; ++seq) {
        demo.snapshot(20'000, numbered_snapshot(seq));  // seq n at n * 20 ms
        if (seq == 10) demo.text(0, "say hi").text(0, "pmove 9").text(0, "scores second").text(0, "scores+ rows");
        if (seq == 20) demo.text(0, "map square").text(0, "follow 2");
    }
    put("demos", "seek", demo);
    Playback playback = opened("seek");
    (void)step_playback(playback, start);
    (void)step_playback(playback, start + 1900ms);
    std::vector<NetEvent> stale;
    stale.push_back(NetEvent::Reliable{bytes_of("stale")});
    // An event left over from before the seek must not be delivered after it, or it would mix the
    // old position with the new one.
    playback.event_queue = std::move(stale);
    // Clearing the client shows that the seek finds it again from the records before the target.
    playback.recording_client.reset();

    seek_demo(playback, 1'010'000);  // between seq 50 (1.00 s) and 51 (1.02 s)
    EXPECT_EQ(playback.current_time_us, 1'010'000u);
    // Without a last frame, the time spent before the next step doesn't count as play.
    EXPECT_FALSE(playback.last_frame_instant);
    ASSERT_TRUE(playback.pending_record);
    EXPECT_EQ(playback.pending_record->time_us, 1'020'000u);
    EXPECT_EQ(playback.recording_client, 1u);
    // The map is already the one loaded, so its text is not passed again.
    const std::vector<std::string> queued = described(playback.event_queue);
    // The latest state texts come first, then the snapshots. "say hi" is a passing text and is
    // left out, and "scores first" has been replaced by the newer scoreboard. Snapshot 45 is at
    // 0.90 s, and 50, at 1.00 s, is the last one before the target.
    EXPECT_EQ(queued,
              (std::vector<std::string>{"text pmove 9", "text scores second", "text scores+ rows", "text follow 2",
                                        "snap 45", "snap 46", "snap 47", "snap 48", "snap 49", "snap 50"}));
    // The next frame hands them over, without moving the clock, then play
    // goes on from the target.
    EXPECT_EQ(described(step_playback(playback, start + 5s)), queued);
    EXPECT_TRUE(playback.event_queue.empty());
    EXPECT_EQ(playback.current_time_us, 1'010'000u);
    // Ten milliseconds after the handover the clock reaches 1.02 s, exactly the time of the
    // waiting snapshot 51.
    EXPECT_EQ(described(step_playback(playback, start + 5s + 10ms)), (std::vector<std::string>{"snap 51"}));
    EXPECT_EQ(playback.current_time_us, 1'020'000u);
}

// A record that fails during play ends the taking of records quietly, at
// the last good one, and a seek starts afresh.
TEST_F(Playing, ABrokenRecordInPlayStopsTheRecordsQuietly) {
    const DemoBytesBuilder good = DemoBytesBuilder{}.header().text(0, "map square").text(1000, "print one");
    put("demos", "good", good);
    // A good demo is opened first and its bytes are exchanged afterwards, because `open_demo`
    // would refuse the broken one.
    Playback playback = opened("good");
    DemoBytesBuilder broken = good;
    broken.record(9, 1000, bytes_of("x")).text(1000, "print after");
    playback.data = broken.share();
    // The reader has to be made again from the new bytes, as the old one was made from the old
    // data.
    playback.reader = read_demo_header(playback.data).value();
    playback.length_us = 3000;
    EXPECT_EQ(described(step_playback(playback, start)), (std::vector<std::string>{"text map square"}));
    // Five milliseconds pass 1 ms, the broken record at 2 ms and the text at 3 ms. Only the text
    // before the broken record arrives, and nothing after it is read.
    EXPECT_EQ(described(step_playback(playback, start + 5ms)), (std::vector<std::string>{"text print one"}));
    EXPECT_TRUE(playback.reader_failed);
    EXPECT_TRUE(step_playback(playback, start + 10ms).empty());
    seek_demo(playback, 0);
    // The seek clears the failure, so the good records can be played again up to the same place.
    EXPECT_FALSE(playback.reader_failed);
    EXPECT_TRUE(step_playback(playback, start + 11ms).empty());  // the map is the one loaded
    EXPECT_EQ(described(step_playback(playback, start + 12ms)), (std::vector<std::string>{"text print one"}));
}

TEST_F(Playing, SeekCommandsLimitTheTarget) {
    put("demos", "round", twenty_seconds());
    Playback playback = opened("round");
    const struct {
        // A word with a sign moves from the current position and one without is a time from the
        // start. Both are held between 0 and the length: 30 s becomes 20 s, and 3 s - 5 s becomes
        // 0.
        std::uint64_t at_us;
        std::string word;
        std::uint64_t expected_us;
    } cases[] = {
        {0, "30", 20'000'000},           {3'000'000, "-5", 0},          {4'500'000, "+0", 4'500'000},
        {1'000'000, "+2.5", 3'500'000},  {1'000'000, "12", 12'000'000}, {9'000'000, ".5", 500'000},
        {9'000'000, "-0.25", 8'750'000},
    };
    for (const auto& c : cases) {
        seek_demo(playback, c.at_us);
        ASSERT_EQ(playback.current_time_us, c.at_us);
        EXPECT_EQ(demo_seek_command(&playback, std::vector<std::string>{c.word}), std::nullopt) << c.word;
        EXPECT_EQ(playback.current_time_us, c.expected_us) << c.word;
    }
    const std::string usage = "usage: demoseek <seconds from the start | +n | -n>";
    // Only digits with at most one point and one sign are numbers here. Exponents and "inf", which
    // common number parsers accept, are refused.
    for (const std::string word : {"", "abc", "1e3", "inf", "+", "-", "1.2.3", "5s", "--1"}) {
        EXPECT_EQ(demo_seek_command(&playback, std::vector<std::string>{word}), usage) << word;
    }
    EXPECT_EQ(demo_seek_command(&playback, {}), usage);
    EXPECT_EQ(demo_seek_command(nullptr, std::vector<std::string>{"1"}), "no demo playing (demo <name>)");
}

TEST_F(Playing, SpeedTakesTheRangeOnly) {
    put("demos", "round", twenty_seconds());
    Playback playback = opened("round");
    // Without an argument the command reports the speed and changes nothing.
    EXPECT_EQ(demo_speed_command(&playback, {}), "demospeed 1");
    const std::string range = "demospeed: 0.05 to 16 (1 = normal)";
    // The first two words lie just outside the range. "nan" needs care, since it compares false
    // with both limits and would slip through a check that only asks whether it is too small or
    // too large.
    for (const std::string word : {"0.04", "17", "fast", "nan", "-1"}) {
        EXPECT_EQ(demo_speed_command(&playback, std::vector<std::string>{word}), range) << word;
    }
    EXPECT_EQ(playback.speed, 1.0f);
    // Both ends of the range are allowed.
    EXPECT_EQ(demo_speed_command(&playback, std::vector<std::string>{"0.05"}), std::nullopt);
    EXPECT_EQ(playback.speed, 0.05f);
    EXPECT_EQ(demo_speed_command(&playback, std::vector<std::string>{"16"}), std::nullopt);
    EXPECT_EQ(playback.speed, 16.0f);
    EXPECT_EQ(demo_speed_command(&playback, std::vector<std::string>{"0.25"}), std::nullopt);
    EXPECT_EQ(demo_speed_command(&playback, {}), "demospeed 0.25");
    EXPECT_EQ(demo_line(playback), "demo round  0:00 / 0:20  x0.25");
    EXPECT_EQ(demo_speed_command(nullptr, {}), "no demo playing (demo <name>)");
    EXPECT_EQ(demo_pause_command(nullptr), "no demo playing (demo <name>)");
}

TEST(DemoView, ModesAndRefusals) {
    const Playback playback;
    const std::vector<std::string> recorded{"recorded"};
    // The second argument tells whether this is a server demo; only the recorded view depends on
    // it, because such a demo holds no single player's input and view.
    EXPECT_EQ(demo_view_command(&playback, false, recorded), DemoView::recorded);
    EXPECT_EQ(demo_view_command(&playback, true, recorded).error(),
              "a server demo has no recording player: pick a player or the free camera");
    EXPECT_EQ(demo_view_command(&playback, true, std::vector<std::string>{"first"}), DemoView::first);
    EXPECT_EQ(demo_view_command(&playback, false, std::vector<std::string>{"third"}), DemoView::third);
    EXPECT_EQ(demo_view_command(&playback, false, std::vector<std::string>{"free"}), DemoView::free);
    // The words are matched exactly, so a capital letter is refused like a missing or unknown
    // word.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, std::vector<std::string>{"First"}, std::vector<std::string>{"orbit"}}) {
        EXPECT_EQ(demo_view_command(&playback, false, words).error(),
                  "usage: demoview <recorded | first | third | free>");
    }
    EXPECT_EQ(demo_view_command(nullptr, false, recorded).error(), "demoview works while watching a demo");
}

TEST(DemoClock, MinutesAndTwoDigitSeconds) {
    EXPECT_EQ(demo_clock_text(0), "0:00");
    // The text rounds down, so a second shows only when it is complete.
    EXPECT_EQ(demo_clock_text(59'999'999), "0:59");
    EXPECT_EQ(demo_clock_text(60'000'000), "1:00");
    // 3725 s are 62 * 60 + 5. Minutes go on past 59, as there is no field for hours.
    EXPECT_EQ(demo_clock_text(3'725'000'000), "62:05");
}

TEST_F(Playing, NamesOfBothFoldersSorted) {
    // Neither folder exists yet, which gives an empty list and not an error.
    EXPECT_EQ(demo_names_line(sorted_demo_names()), "no demos yet (record one on a server: record [name])");
    const DemoBytesBuilder demo = DemoBytesBuilder{}.header();
    put("demos", "b", demo);
    put("demos", "a", demo);
    put("serverdemos", "a", demo);
    put("serverdemos", "B", demo);
    put("demos", "", demo);  // ".vdemo" alone names nothing
    testing::write_file(home / ".varlo" / "demos" / "c.dem", "x");
    // A folder is no demo even if its name ends in the extension.
    std::filesystem::create_directories(home / ".varlo" / "demos" / "folder.vdemo");
    // The order is by character code, so the capital B comes before a. The name a is in both
    // folders and is listed twice.
    EXPECT_EQ(sorted_demo_names(), (std::vector<std::string>{"B", "a", "a", "b"}));
    EXPECT_EQ(demo_names_line(sorted_demo_names()), "demos: B a a b. usage: demo <name>");
    Playback playback;
    playback.name = "a";
    EXPECT_EQ(playing_demo_line(playback),
              "playing a (demopause, demospeed <x>, demoseek <seconds | +n | -n>, disconnect to stop)");
}

TEST(ServerClock, EstimateFromTheLastSnapshot) {
    EXPECT_EQ(server_clock_us(std::nullopt, start, 0), std::nullopt);
    const ServerClock clock{.base_seconds = 10.5, .reference = start};
    // The estimate is the base plus the time since the reference, less the delay: 10.5 + 0.25 =
    // 10.75 s, and with a delay of 0.05 s, 10.70 s. A negative delay counts as none.
    EXPECT_EQ(server_clock_us(clock, start + 250ms, 0), 10'750'000u);
    EXPECT_EQ(server_clock_us(clock, start + 250ms, 0.05), 10'700'000u);
    EXPECT_EQ(server_clock_us(clock, start + 250ms, -3), 10'750'000u);
    // An instant before the reference counts as no time passed, so the clock never falls below its
    // base for that reason.
    EXPECT_EQ(server_clock_us(clock, start - 5s, 0), 10'500'000u);
    // A delay larger than the clock gives 0; an unsigned value would otherwise wrap to a huge
    // time.
    EXPECT_EQ(server_clock_us(clock, start, 20), 0u);
    // In C++, converting a floating-point value too large for the integer type is undefined, so
    // the result has to be limited before the conversion.
    EXPECT_EQ(server_clock_us(ServerClock{.base_seconds = 1e30, .reference = start}, start, 0),
              std::numeric_limits<std::uint64_t>::max());
}

// Written by the game's demo writer, delta-coded snapshots and all: every
// snapshot reaches the main loop once, in order, whole.
TEST_F(Playing, PlaysWhatTheDemoWriterWroteFrameByFrame) {
    const std::filesystem::path path = home / ".varlo" / "demos" / "written.vdemo";
    std::filesystem::create_directories(path.parent_path());
    Result<BufferedFileWriter> file = create_new_file(path);
    ASSERT_TRUE(file) << file.error();
    Result<DemoWriter> writer = create_demo_writer(std::move(*file), version_tag);
    ASSERT_TRUE(writer) << writer.error();
    std::vector<Snapshot> snapshots;
    ASSERT_TRUE(write_demo_record(*writer, DemoRecordKind::text, 0, bytes_of("map square")));
    for (std::uint32_t seq = 1; seq <= 750; ++seq) {
        snapshots.push_back(numbered_snapshot(seq, static_cast<float>(seq)));
        // The writer takes each record's time from the start of the demo, unlike
        // `DemoBytesBuilder`, which takes the distance from the record before.
        ASSERT_TRUE(write_demo_snapshot(*writer, snapshots.back(), std::uint64_t{seq} * 4000));
    }
    ASSERT_TRUE(finish_demo_writer(std::move(*writer)));

    Playback playback = opened("written");
    EXPECT_EQ(playback.length_us, 3'000'000u);
    std::vector<std::string> events;
    // Frames of 16 ms cover four snapshots each. 3 s are 187.5 frames, so the last step is cut
    // short at the length, which ends the loop.
    for (Instant now = start; playback.current_time_us < playback.length_us; now += 16ms) {
        for (std::string& event : described(step_playback(playback, now))) events.push_back(std::move(event));
    }
    ASSERT_EQ(events.size(), 751u);
    EXPECT_EQ(events.front(), "text map square");
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_EQ(events[i], "snap " + std::to_string(i));

    // Back to the middle: the snapshots of the 100 ms before 1.5 s.
    seek_demo(playback, 1'500'000);
    const std::vector<std::string> after_seek = described(playback.event_queue);
    // Snapshot 350 is at 1.4 s and 375 at 1.5 s, 26 with both ends. The map text is missing
    // because that map is already loaded.
    ASSERT_EQ(after_seek.size(), 26u);
    EXPECT_EQ(after_seek.front(), "snap 350");
    EXPECT_EQ(after_seek.back(), "snap 375");
}

TEST_F(Playing, PlaysAServerDemoOfTheDedicatedServer) {
    // The recorder names its file by local time, and the name opened below is the wall time in
    // UTC.
    test::InZone utc{"UTC"};
    GameFixture game;
    ServerDemoRecorder recorder = register_host_cvars(game.console).demo_recorder;
    recorder.folder = home / ".varlo" / "serverdemos";
    game.set("sv_demos", "1");
    game.put_player(0, 150);
    game.put_player(2, 80);
    const std::chrono::system_clock::time_point wall{std::chrono::seconds(1'772'396'107)};
    std::vector<EntityState> players(2);
    players[0].slot = 0;
    players[1].slot = 2;
    std::uint64_t ms = 0;
    // `ms` is captured by reference, so the loop below moves the game clock simply by counting it
    // up.
    auto pass = [&] {
        game.state.clock = game_time_after(GameTime{}, std::chrono::milliseconds(ms));
        game.state.tick_count += 1;
        return record_server_demo(recorder, game.state, game.console, players, version_tag, wall);
    };
    // The first pass, at 0 ms, starts the recording and returns the one line about it.
    ASSERT_EQ(pass().size(), 1u);
    // These are 500 passes, and with the first one 501 snapshots, over exactly 2 s.
    for (ms = 4; ms <= 2000; ms += 4) {
        players[0].origin.x = static_cast<float>(ms);
        (void)pass();
    }
    ASSERT_TRUE(finish_server_demo(recorder));

    Playback playback = opened("2026-03-01_20-15-07_square_server");
    EXPECT_EQ(playback.length_us, 2'000'000u);
    ASSERT_FALSE(demo_speed_command(&playback, std::vector<std::string>{"8"}));
    std::vector<std::string> events;
    // Each frame of 50 ms at speed 8 plays 400 ms, so five frames after the first reach the end.
    for (Instant now = start; playback.current_time_us < playback.length_us; now += 50ms) {
        for (std::string& event : described(step_playback(playback, now))) events.push_back(std::move(event));
    }
    EXPECT_FALSE(playback.recording_client);  // a server demo has no recording player
    EXPECT_EQ(playback.map, "square");
    EXPECT_EQ(events.front(), "text map square");
    EXPECT_EQ(std::ranges::count_if(events, [](const std::string& e) { return e.starts_with("snap "); }), 501);
    EXPECT_EQ(events.back(), "snap 501");
    EXPECT_EQ(demo_line(playback), "demo 2026-03-01_20-15-07_square_server  0:02 / 0:02  x8  end");
}

}  // namespace
}  // namespace varlo
