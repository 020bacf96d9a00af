// The replay buffer over snapshots from the real codec and a clock moved by
// hand: its keep length, segments, fights and trimming, and the demos that
// savereplay and savefight write, read back through the client's reader.

#include "varlo/demo/replay_buffer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/byte_coding.hpp"
#include "tests/support/demo_file_reader.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"
#include "tests/varlo/demo/demo_test_clock.hpp"
#include "varlo/demo/demo_feed.hpp"
#include "varlo/demo/demo_recording.hpp"

namespace varlo {
namespace {

using test::at_us;
using test::march_second;
using test::numbered_snapshot;
using test::read_back;
using test::seqs_of;
using test::texts_of;

// Times given to at_us and play are in microseconds, so 2 * second is 2'000'000.
constexpr std::uint64_t second = 1'000'000;

// Each test drives one state through demo_frame, demo_snapshot and demo_server_text at times it
// picks itself. The sequence number runs on across calls in a test, so with 4 ms steps from zero,
// snapshot n lies at (n - 1) * 4 ms.
struct ReplayBuffer : test::DemoStateFixture {
    std::uint32_t next_seq = 1;

    // The map text arrives before any snapshot, which is why saved names contain "square" and a
    // saved replay can open with "map square".
    ReplayBuffer() { (void)demo_server_text(state, "map square", at_us(0)); }

    // One snapshot at that replay time, in a fight or not.
    void snapshot_at(std::uint64_t time_us, bool in_fight = false, const UserCmd& input = {}) {
        // A fight is told to the buffer only through the snapshot's opponent: a value opens or
        // continues one, nullopt ends it.
        const std::optional<std::uint8_t> opponent = in_fight ? std::optional<std::uint8_t>(4) : std::nullopt;
        EXPECT_TRUE(demo_snapshot(state, numbered_snapshot(next_seq, static_cast<float>(next_seq), opponent), input,
                                  at_us(time_us), march_second)
                        .empty());
        ++next_seq;
    }

    // Snapshots every `step_us` from `from_us` up to and including `to_us`.
    void play(std::uint64_t from_us, std::uint64_t to_us, std::uint64_t step_us = 4000, bool in_fight = false) {
        // The end is inclusive, so a following play has to start one step later: play(0,
        // 2'496'000) sends snapshots 1 to 625 and the next play begins at 2'500'000.
        for (std::uint64_t t = from_us; t <= to_us; t += step_us) snapshot_at(t, in_fight);
    }

    std::vector<std::uint64_t> segment_starts() const {
        std::vector<std::uint64_t> starts;
        for (const ReplaySegment& segment : state.replay_segments) starts.push_back(segment.start_time_us);
        return starts;
    }

    std::filesystem::path saved_path(const std::string& message) const {
        const std::string prefix = "replay saved: ";
        EXPECT_TRUE(message.starts_with(prefix)) << message;
        // The expectation above doesn't stop the test, and substr throws when its start is past
        // the end, so the offset is clamped for messages shorter than the prefix.
        return message.substr(std::min(prefix.size(), message.size()));
    }
};

TEST(ReplayKeepLength, CvarsGiveWholeMicroseconds) {
    struct Case {
        float replays;
        float minutes;
        std::uint64_t keep_us;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Replays count as on for anything other than zero, NaN included. Minutes are capped at 60,
    // infinity too, while zero, negative and NaN minutes give 0. The product is cut to whole
    // microseconds, not rounded, or 0.03 minutes would give 1'800'000.
    for (const Case& c : std::vector<Case>{{1, 5, 300 * second},
                                           {0, 5, 0},
                                           {1, 100, 3600 * second},
                                           {1, 60, 3600 * second},
                                           {1, inf, 3600 * second},
                                           {1, -1, 0},
                                           {1, 0, 0},
                                           {1, nan, 0},
                                           {2, 0.5f, 30 * second},
                                           {1, 0.03f, 1'799'999},  // 1.8 s in single precision is just below
                                           {nan, 1, 60 * second}}) {
        EXPECT_EQ(replay_keep_length(c.replays, c.minutes), c.keep_us) << c.replays << " " << c.minutes;
    }
}

TEST(ReplayRecords, DeltasCountFromTheSegmentsLastRecordTime) {
    ReplaySegment segment;
    // A new segment counts from zero, so the first record's delta is its own time, 5.
    write_replay_record(segment, 2, 5, test::bytes_of("a"));
    write_replay_record(segment, 2, 3, test::bytes_of("b"));  // earlier: no time passes
    write_replay_record(segment, 1, 5 + 0x1'0000'0010u, {});  // beyond the field: the largest delta
    std::vector<std::uint8_t> expected;
    // The stream is written out by hand here: one byte of kind, a four-byte time delta, a
    // four-byte payload length, then the payload. The third delta would be 0x1'0000'0010, which a
    // plain cast to 32 bits would turn into 0x10 instead of the largest value.
    for (const auto& [kind, delta, payload] : std::vector<std::tuple<std::uint8_t, std::uint32_t, std::string>>{
             {2, 5, "a"}, {2, 0, "b"}, {1, 0xFFFFFFFFu, ""}}) {
        append_u8(expected, kind);
        append_u32(expected, delta);
        append_u32(expected, static_cast<std::uint32_t>(payload.size()));
        expected.insert(expected.end(), payload.begin(), payload.end());
    }
    EXPECT_EQ(segment.records, expected);
    // The segment keeps the real time of the record, not the sum of the written deltas, which
    // would be 5 + 0xFFFFFFFF.
    EXPECT_EQ(segment.last_record_time_us, 5 + 0x1'0000'0010u);

    // A payload no reader takes stays out of the stream.
    write_replay_record(segment, 2, 0, std::vector<std::uint8_t>(1'048'577, 'x'));
    // The payload is one byte over 1 MiB. Its header must be left out as well, since a header
    // without its payload would throw off the reading of everything after it.
    EXPECT_EQ(segment.records, expected);
}

TEST_F(ReplayBuffer, FiveMinutesKeptAfterTenMinutesOfPlay) {
    (void)demo_frame(state, 1, 5, true);
    play(0, 600 * second, 20'000);
    const std::uint64_t now = 600 * second;
    // Trimming drops whole one-second segments, so the oldest one kept has to reach back at least
    // the full five minutes but less than a second beyond.
    const std::uint64_t age = now - state.replay_segments.front().start_time_us;
    EXPECT_GE(age, 300 * second);
    EXPECT_LT(age, 301 * second);
    const std::vector<std::uint64_t> starts = segment_starts();
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], second) << i;
    EXPECT_EQ(state.last_replay_record_time_us, now);
}

TEST_F(ReplayBuffer, AHundredMinutesKeepsSixty) {
    (void)demo_frame(state, 1, 100, true);
    play(0, 61 * 60 * second, 250'000);
    EXPECT_EQ(state.keep_length_us, 3600 * second);
    // At 3660 s the cutoff is 3660 - 3600 = 60 s. The segment that starts exactly there covers the
    // whole keep length, so the one before it can go.
    EXPECT_EQ(segment_starts().front(), 60 * second);
}

TEST_F(ReplayBuffer, OffEmptiesBothQueuesAndSaysSo) {
    (void)demo_frame(state, 1, 5, true);
    play(0, 2 * second, 4000, true);
    ASSERT_FALSE(state.replay_segments.empty());
    ASSERT_FALSE(state.fights.empty());
    // Both values give a keep length of zero. The snapshot sent at 3 s in each round checks that
    // the buffer also stays empty afterwards, not just that it was cleared once.
    for (const float minutes : {0.0f, -1.0f}) {
        (void)demo_frame(state, 1, minutes, true);
        EXPECT_TRUE(state.replay_segments.empty());
        EXPECT_TRUE(state.fights.empty());
        play(3 * second, 3 * second);
        EXPECT_TRUE(state.replay_segments.empty()) << minutes;
        EXPECT_EQ(savereplay_command(state, true, march_second), "the replay buffer is off (cl_replaybuffer)");
        EXPECT_EQ(savefight_command(state, true, march_second), "the replay buffer is off (cl_replaybuffer)");
    }
    (void)demo_frame(state, 0, 5, true);
    // With replays off the keep length is zero even though five minutes are asked for. The
    // commands' bool then picks the message: false blames cl_replays, true with a zero length
    // blames cl_replaybuffer.
    EXPECT_EQ(state.keep_length_us, 0u);
    EXPECT_EQ(savereplay_command(state, false, march_second), "replays are off (cl_replays 0)");
    EXPECT_EQ(savefight_command(state, false, march_second), "replays are off (cl_replays 0)");
}

TEST_F(ReplayBuffer, NothingToSaveBeforeTheFirstSnapshot) {
    (void)demo_frame(state, 1, 5, true);
    EXPECT_EQ(savereplay_command(state, true, march_second), "nothing to save yet");
    EXPECT_EQ(savefight_command(state, true, march_second), "no fight in the replay buffer");
    // save_replay takes its range in replay time and has its own message for finding nothing,
    // distinct from the one the command gives.
    EXPECT_EQ(save_replay(state, 0, 10 * second, "_x", march_second), "nothing to save");
    play(5 * second, 6 * second);
    EXPECT_EQ(savefight_command(state, true, march_second), "no fight in the replay buffer");
    // A range that ends before the first segment begins.
    EXPECT_EQ(save_replay(state, 0, 4 * second, "_x", march_second), "nothing to save");
    // None of the refused saves may leave a trace: the folder is not made until there is something
    // to write.
    EXPECT_FALSE(std::filesystem::exists(state.demos_folder));
}

TEST_F(ReplayBuffer, SavedReplayIsNamedByItsSpanInWholeSeconds) {
    (void)demo_frame(state, 1, 5, true);
    // The span is 247.5 s, and the name cuts off the half second: 247 = 4 * 60 + 7, hence 4m07s.
    // Steps of 0.1 s with both ends included give 2475 + 1 = 2476 snapshots.
    play(0, 247'500'000, 100'000);
    const std::filesystem::path path = demo("2025-03-02_14-03-07_square_last4m07s");
    EXPECT_EQ(savereplay_command(state, true, march_second), "replay saved: " + path.string());
    const std::vector<DemoRecord> records = read_back(path);
    EXPECT_EQ(seqs_of(records).size(), 2476u);
}

TEST_F(ReplayBuffer, ASavedReplayStartsWithItsStateAndReadsAsOneStream) {
    set_replay_keep_length(state, 2 * second);
    demo_connected(state, 1, 1, 0);
    (void)demo_server_text(state, "pmove x", at_us(0));
    UserCmd moving;
    moving.forward = 127;
    moving.yaw = 33;
    for (std::uint64_t t = 0; t <= 3'500'000; t += 4000) {
        // The input changes at 0.8 s and back at 2.2 s. The first change falls before the oldest
        // segment that will be kept, so it can reach the file only as that segment's start input.
        snapshot_at(t, false, t >= 800'000 && t < 2'200'000 ? moving : UserCmd{});
        if (t == 1'500'000) (void)demo_server_text(state, "print mid", at_us(t));
        if (t == 2'500'000) (void)demo_server_text(state, "map other", at_us(t));
    }
    // At 3.5 s the two-second cutoff is 1.5 s, which lies inside the segment begun at 1 s, so that
    // one is kept whole.
    EXPECT_EQ(segment_starts(), (std::vector<std::uint64_t>{1 * second, 2 * second, 3 * second}));

    const std::filesystem::path path = saved_path(savereplay_command(state, true, march_second));
    // The name uses the map at the time of saving, "other", while the contents open with the map
    // at the segment's start. The span of 3.5 - 1 = 2.5 s is cut to 2 s.
    EXPECT_EQ(path.filename(), "2025-03-02_14-03-07_other_last0m02s.vdemo");
    const std::vector<DemoRecord> records = read_back(path);
    ASSERT_GE(records.size(), 6u);
    // The first segment's start texts and start input, then its full snapshot.
    EXPECT_EQ(records[0], (DemoRecord{0, std::string("map square")}));
    EXPECT_EQ(records[1], (DemoRecord{0, std::string("pmove x")}));
    EXPECT_EQ(records[2], (DemoRecord{0, std::string("client 1")}));
    EXPECT_EQ(records[3], (DemoRecord{0, moving}));
    ASSERT_TRUE(std::holds_alternative<Snapshot>(records[4].content));
    EXPECT_EQ(std::get<Snapshot>(records[4].content).seq, 251u);  // the one at 1 s
    const std::optional<test::ReadDemoFile> raw = test::read_demo_file(path);
    ASSERT_TRUE(raw);
    // The first snapshot must be full, because one coded against an earlier snapshot would need
    // data from a segment already dropped.
    EXPECT_TRUE(raw->records.at(4).full_snapshot());

    // One snapshot every 4 ms across the segment boundaries, the texts and
    // inputs at their own moments.
    std::vector<std::uint64_t> snapshot_times;
    for (const DemoRecord& record : records) {
        if (std::holds_alternative<Snapshot>(record.content)) snapshot_times.push_back(record.time_us);
    }
    // From 1 s to 3.5 s at 4 ms steps, both ends included: 2'500'000 / 4000 + 1 = 626.
    ASSERT_EQ(snapshot_times.size(), 626u);
    for (std::size_t i = 1; i < snapshot_times.size(); ++i) {
        EXPECT_EQ(snapshot_times[i] - snapshot_times[i - 1], 4000u) << i;
    }
    const std::uint64_t first = snapshot_times.front();
    // The later segments must not add their start texts again in the middle of the file, so each
    // state text appears once.
    EXPECT_EQ(texts_of(records),
              (std::vector<std::string>{"map square", "pmove x", "client 1", "print mid", "map other"}));
    std::vector<std::pair<std::uint64_t, std::string>> late_texts;
    std::vector<std::pair<std::uint64_t, UserCmd>> inputs;
    // The first four records are the start state, so the search for later changes begins after
    // them.
    for (std::size_t i = 4; i < records.size(); ++i) {
        if (const auto* text = std::get_if<std::string>(&records[i].content)) {
            late_texts.emplace_back(records[i].time_us - first, *text);
        }
        if (const auto* input = std::get_if<UserCmd>(&records[i].content)) {
            inputs.emplace_back(records[i].time_us - first, *input);
        }
    }
    EXPECT_EQ(late_texts,
              (std::vector<std::pair<std::uint64_t, std::string>>{{500'000, "print mid"}, {1'500'000, "map other"}}));
    // Just the change at 2.2 s remains, 1.2 s after the first snapshot. Neither a new segment nor
    // an unchanged input adds another record.
    EXPECT_EQ(inputs, (std::vector<std::pair<std::uint64_t, UserCmd>>{{1'200'000, UserCmd{}}}));
}

TEST_F(ReplayBuffer, SavefightDuringAndAfterTheFight) {
    (void)demo_frame(state, 1, 5, true);
    play(0, 2'496'000);
    play(2'500'000, 4'200'000, 4000, true);
    // A fight without an end is still going on, and saving it writes everything up to the newest
    // snapshot, number 4200 / 4 + 1 = 1051.
    EXPECT_EQ(state.fights, (std::deque<FightSpan>{{2'500'000, std::nullopt}}));
    std::vector<std::uint32_t> seqs = seqs_of(read_back(saved_path(savefight_command(state, true, march_second))));
    ASSERT_FALSE(seqs.empty());
    EXPECT_EQ(seqs.front(), 501u);  // 2 s, the segment holding the start
    EXPECT_EQ(seqs.back(), 1051u);  // now

    play(4'204'000, 6'296'000, 4000, true);
    play(6'300'000, 9 * second);
    // The end is the time of the first snapshot without an opponent, 6.3 s, not that of the last
    // one with it, 6.296 s.
    EXPECT_EQ(state.fights, (std::deque<FightSpan>{{2'500'000, 6'300'000}}));
    // Names carry the wall time in whole seconds, so each further save here moves it on by one to
    // get a name of its own.
    seqs = seqs_of(read_back(saved_path(savefight_command(state, true, march_second + std::chrono::seconds(1)))));
    ASSERT_FALSE(seqs.empty());
    EXPECT_EQ(seqs.front(), 501u);
    EXPECT_EQ(seqs.back(), 1750u);  // 6.996 s, the end of the segment holding the end

    // A later fight going on does not hide the one that ended.
    play(9'004'000, 9'500'000, 4000, true);
    ASSERT_EQ(state.fights.size(), 2u);
    // The ongoing fight was used earlier because no other existed. Now the finished one is chosen;
    // saving the new one would begin at 9 s with snapshot 2251.
    seqs = seqs_of(read_back(saved_path(savefight_command(state, true, march_second + std::chrono::seconds(2)))));
    EXPECT_EQ(seqs.front(), 501u);
}

TEST_F(ReplayBuffer, FightsEndedBeforeTheOldestSegmentAreForgotten) {
    set_replay_keep_length(state, 2 * second);
    play(0, 496'000);
    play(500'000, 996'000, 4000, true);
    play(1'000'000, 3 * second);
    // The oldest segment starts at 1 s: a fight ending there is still held.
    EXPECT_EQ(segment_starts().front(), 1 * second);
    // The end equals the oldest segment's start, and a fight is dropped only when its end is
    // earlier than that.
    EXPECT_EQ(state.fights, (std::deque<FightSpan>{{500'000, 1'000'000}}));
    // At 4 s the cutoff moves to 2 s and the segment begun at 1 s goes, which leaves the fight's
    // end before everything held.
    play(3'004'000, 4 * second);
    EXPECT_TRUE(state.fights.empty());
    EXPECT_EQ(savefight_command(state, true, march_second), "no fight in the replay buffer");
}

TEST_F(ReplayBuffer, TwoSavesInOneSecondShareTheName) {
    (void)demo_frame(state, 1, 5, true);
    play(0, 3 * second);
    const std::string stem = "2025-03-02_14-03-07_square_last0m03s";
    EXPECT_EQ(savereplay_command(state, true, march_second), "replay saved: " + demo(stem).string());
    // 900 ms later is still the same second, so the name is the same, and the second save is
    // refused rather than overwriting the first.
    EXPECT_EQ(savereplay_command(state, true, march_second + std::chrono::milliseconds(900)),
              "a demo called " + stem + " already exists");
}

TEST_F(ReplayBuffer, SaveFailuresAreReported) {
    (void)demo_frame(state, 1, 5, true);
    play(0, second);
    // A regular file stands where a parent folder is needed, so making the demos folder fails with
    // the system's own error text.
    testing::write_file(temp / "blocker", "a file");
    state.demos_folder = temp / "blocker" / "demos";
    EXPECT_EQ(savereplay_command(state, true, march_second),
              "can't make " + state.demos_folder.string() + ": Not a directory");

    state.demos_folder = temp / "demos";
    // The folder is usable again, so this failure comes from opening the file: 300 letters exceed
    // the 255 bytes that common file systems allow for one name.
    const std::string map(300, 'm');
    (void)demo_server_text(state, "map " + map, at_us(second));
    const std::string stem = "2025-03-02_14-03-07_" + map + "_last0m01s";
    EXPECT_EQ(savereplay_command(state, true, march_second),
              "can't save " + demo(stem).string() + ": File name too long");
}

TEST_F(ReplayBuffer, TextsGoIntoTheNewestSegmentOnly) {
    (void)demo_frame(state, 1, 5, true);
    (void)demo_server_text(state, "print before any segment", at_us(0));
    // A text alone opens no segment; a snapshot has to do that.
    EXPECT_TRUE(state.replay_segments.empty());
    play(0, 1'200'000, 100'000);
    const std::size_t older_size = state.replay_segments.front().records.size();
    (void)demo_server_text(state, "print late", at_us(1'250'000));
    EXPECT_EQ(state.replay_segments.front().records.size(), older_size);
    EXPECT_EQ(state.last_replay_record_time_us, 1'250'000u);
    const ReplaySegment& newest = state.replay_segments.back();
    // Relative to its delta base: the record before it, at 0.9 s.
    EXPECT_EQ(newest.delta_base_us, 900'000u);
    // 1'250'000 - 900'000 = 350'000. Counting from the last record of the segment before keeps the
    // gap between them, so segments can be joined into one stream without changing the times.
    EXPECT_EQ(newest.last_record_time_us, 350'000u);
}

// A reliable flood of 990-byte texts: the buffer's texts stay within their
// byte budget by dropping whole segments from the front, the newest play is
// kept, the saved replay still reads as one stream, and savereplay says why
// it is shorter than cl_replaybuffer.
TEST_F(ReplayBuffer, AFloodOfTextsIsHeldToTheBudgetOldestFirst) {
    (void)demo_frame(state, 1, 5, true);
    const std::string text = "print " + std::string(984, 'x');
    std::size_t sent = 0;
    // 30 texts every 20 ms make 1500 a second, about 1.5 MB, so the 8 MiB budget is passed long
    // before the five-minute keep length matters.
    for (std::uint64_t t = 0; t <= 40 * second; t += 20'000) {
        snapshot_at(t);
        for (int i = 0; i < 30; ++i, ++sent) (void)demo_server_text(state, text, at_us(t + 1000));
        std::size_t held = 0;
        for (const ReplaySegment& segment : state.replay_segments) held += segment.text_bytes;
        // The newest segment is never dropped, so the total may exceed the budget by as much as
        // that one segment's texts.
        ASSERT_LE(held, replay_text_budget + state.replay_segments.back().text_bytes) << t;
    }
    EXPECT_GT(sent * text.size(), 5 * replay_text_budget);
    std::size_t records = 0;
    for (const ReplaySegment& segment : state.replay_segments) records += segment.records.size();
    // The budget counts texts alone. The extra 2 MiB leave room for record headers and snapshots,
    // which are in the same streams.
    EXPECT_LE(records, replay_text_budget + (std::size_t{2} << 20));
    // About 5.6 s of this flood fit; play older than that went.
    EXPECT_GE(state.replay_segments.front().start_time_us, 30 * second);
    EXPECT_EQ(state.last_replay_record_time_us, 40 * second + 1000);
    EXPECT_TRUE(state.replay_cut_by_text_budget);

    const std::string line = savereplay_command(state, true, march_second);
    const std::string note = " (older play dropped: the server's texts passed the buffer's 8 MiB)";
    ASSERT_TRUE(line.ends_with(note)) << line;
    // saved_path takes all that follows its prefix as the path, so the note has to be cut off
    // first.
    const std::vector<DemoRecord> back = read_back(saved_path(line.substr(0, line.size() - note.size())));
    EXPECT_FALSE(seqs_of(back).empty());
    // The oldest kept segment still opens with the map text, although that text came long before
    // it.
    EXPECT_EQ(texts_of(back).front(), "map square");

    (void)demo_frame(state, 1, 0, true);
    // Switching the buffer off also clears the mark, so a later save doesn't report a cut that
    // belonged to earlier play.
    EXPECT_FALSE(state.replay_cut_by_text_budget);
}

// 6 arrives after 7: neither the recording nor the buffer takes it, so both
// files read whole.
TEST_F(ReplayBuffer, AReorderedSnapshotIsNeitherRecordedNorBuffered) {
    (void)demo_frame(state, 1, 5, true);
    demo_connected(state, 0, 1, 0);
    EXPECT_EQ(record_command(state, std::vector<std::string>{"both"}, {.connected = true}, at_us(0), march_second),
              "recording " + demo("both").string());
    // Each snapshot's time follows its number, so 6 is late by the clock as well as in sequence.
    for (const std::uint32_t seq : {5u, 7u, 6u, 8u, 9u}) {
        (void)demo_snapshot(state, numbered_snapshot(seq, static_cast<float>(seq)), UserCmd{},
                            at_us(std::uint64_t{seq} * 4000), march_second);
    }
    (void)finish_recording(state);
    const std::vector<std::uint32_t> taken{5, 7, 8, 9};
    // The recording is finished before it is read back. The recording and the buffer are fed by
    // the same calls, so both must have skipped 6 and still accepted 8 and 9.
    EXPECT_EQ(seqs_of(read_back(demo("both"))), taken);
    EXPECT_EQ(seqs_of(read_back(saved_path(savereplay_command(state, true, march_second)))), taken);
}

}  // namespace
}  // namespace varlo
