// Recording a server's texts and snapshots into a demo file: names, the
// `record` and `stop` checks and texts, what a recording holds, write
// failures, and the snapshots a reordered network delivers.

#include "varlo/demo/demo_recording.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/version_tag.hpp"
#include "tests/support/demo_file_reader.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"
#include "tests/varlo/demo/demo_test_clock.hpp"
#include "varlo/demo/demo_feed.hpp"

namespace varlo {
namespace {

using test::at_us;
using test::march_second;
using test::numbered_snapshot;
using test::read_back;
using test::seqs_of;
using test::texts_of;

// Each test drives the recording functions on the fixture's `DemoState`: `record_command` opens a
// file, `demo_server_text` and `demo_snapshot` add to it, and `stop_command` or `finish_recording`
// closes it. Time is passed in by hand through `at_us`, so the times in a file can be compared
// exactly. What a file holds is checked by reading it back after it is closed, because the writer
// buffers its bytes. These conditions let a recording start; the tests of refusals build their
// own.
const RecordConditions connected{.replays_on = true, .demo_playing = false, .connected = true};

// GoogleTest builds a fresh instance for each test, so no recording, state text or file carries
// over. `record` fixes the wall time at `march_second`, which makes the names built from the date
// predictable.
struct ClientRecording : test::DemoStateFixture {
    std::string record(std::vector<std::string> args, Instant now = at_us(0)) {
        return record_command(state, args, connected, now, march_second);
    }

    // A snapshot every 4 ms from `first` to `last` (both included), standing
    // still unless told.
    void snapshots(std::uint32_t first, std::uint32_t last, const UserCmd& input = {}) {
        // The x position follows the number, so neighbouring snapshots differ and a delta has
        // something to carry. The multiplication is done in 64 bits. An empty result means that no
        // recording started or failed on the way.
        for (std::uint32_t seq = first; seq <= last; ++seq) {
            EXPECT_TRUE(demo_snapshot(state, numbered_snapshot(seq, static_cast<float>(seq)), input,
                                      at_us(std::uint64_t{seq} * 4000), march_second)
                            .empty());
        }
    }
};

TEST_F(ClientRecording, WithoutANameTheFileIsNamedByDateTimeAndMap) {
    (void)demo_server_text(state, "map square", at_us(0));
    // The date and time are `march_second` read as local time, which the fixture pins to UTC; in
    // another zone the hour would differ.
    const std::filesystem::path path = demo("2025-03-02_14-03-07_square");
    EXPECT_EQ(record({}), "recording " + path.string());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(stop_command(state), "demo saved: " + path.string());
    EXPECT_EQ(read_demo_file_header(path), version_tag);
    // The map text arrived before the recording began, so it can only be in the file because the
    // kept state texts are written at the start.
    EXPECT_EQ(texts_of(read_back(path)), std::vector<std::string>{"map square"});
}

TEST_F(ClientRecording, WithoutAMapTextTheNameEndsInNomap) {
    (void)demo_server_text(state, "mapvote square", at_us(0));  // not a map text
    // "mapvote" begins with the letters of "map" but is another word, so it must not supply a map
    // name.
    EXPECT_EQ(record({}), "recording " + demo("2025-03-02_14-03-07_nomap").string());
}

TEST_F(ClientRecording, NamesAreCheckedAndTheFirstArgumentAlone) {
    EXPECT_EQ(record({"x"}), "recording " + demo("x").string());
    EXPECT_EQ(stop_command(state), "demo saved: " + demo("x").string());
    // The extension is stripped before the check for an existing file, however often it is
    // repeated, so both spellings meet the saved `x` and neither overwrites it.
    EXPECT_EQ(record({"x.vdemo"}), "a demo called x already exists");
    EXPECT_EQ(record({"x.vdemo.vdemo"}), "a demo called x already exists");
    // Dots, slashes, backslashes and colons are refused, which keeps a name inside the demos
    // folder. ".vdemo" strips down to nothing and is refused like the empty name, so the message
    // then shows no name at all.
    for (const char* refused : {"a.b", "../x", "a/b", "a:b", "a\\b", "", ".vdemo"}) {
        const std::string shown = std::string(strip_demo_extension(refused));
        EXPECT_EQ(record({refused}), "can't use " + shown + " as a demo name (letters, numbers, - and _ only)")
            << refused;
    }
    EXPECT_EQ(record({"first", "second"}), "recording " + demo("first").string());
    EXPECT_EQ(finish_recording(state), "demo saved: " + demo("first").string());
    EXPECT_EQ(record({"my démo 2"}), "recording " + demo("my démo 2").string());
    EXPECT_FALSE(std::filesystem::exists(demo("second")));
}

TEST_F(ClientRecording, RecordChecksInTheirOrder) {
    struct Case {
        RecordConditions conditions;
        std::string message;
    };
    // Each row clears one more obstacle than the row before, so the message shows which check
    // comes first. The first row fails all three conditions and must still report only the replays
    // setting.
    const std::vector<Case> cases = {
        {{.replays_on = false, .demo_playing = true, .connected = false}, "replays are off (cl_replays 0)"},
        {{.replays_on = true, .demo_playing = true, .connected = false}, "can't record while watching a demo"},
        {{.replays_on = true, .demo_playing = false, .connected = false},
         "join a server first: demos record what the server sends"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record_command(state, std::vector<std::string>{"x"}, c.conditions, at_us(0), march_second),
                  c.message);
    }
    // The fixture only sets the folder's path and does not create it, so a missing folder shows
    // that the refusals come before anything touches the disk.
    EXPECT_FALSE(state.recording);
    EXPECT_FALSE(std::filesystem::exists(state.demos_folder));
}

TEST_F(ClientRecording, OneRecordingAtATimeAndStopWithoutOne) {
    // With nothing to stop, the command answers the player, while `finish_recording` returns no
    // line, so callers that end a recording on their own have nothing to print.
    EXPECT_EQ(stop_command(state), "not recording");
    EXPECT_EQ(finish_recording(state), std::nullopt);
    EXPECT_EQ(record({"one"}), "recording " + demo("one").string());
    // The refused second start must leave the first recording running, which the next
    // `stop_command` confirms by saving `one`.
    EXPECT_EQ(record({"two"}), "already recording " + demo("one").string() + " (stop first)");
    EXPECT_EQ(stop_command(state), "demo saved: " + demo("one").string());
    EXPECT_EQ(stop_command(state), "not recording");
}

TEST_F(ClientRecording, FolderThatCannotBeMadeAndFileThatCannotBeCreated) {
    // A plain file stands where a parent folder is needed. Unlike a folder without write
    // permission, this fails for the superuser too.
    testing::write_file(temp / "blocker", "a file");
    state.demos_folder = temp / "blocker" / "demos";
    EXPECT_EQ(record({"x"}), "can't make " + state.demos_folder.string() + ": Not a directory");

    state.demos_folder = temp / "demos";
    // The 300 letters pass the check of characters but exceed the 255 bytes that common Linux file
    // systems allow for a name, so the failure comes from creating the file.
    const std::string long_name(300, 'n');
    EXPECT_EQ(record({long_name}), "can't record to " + demo(long_name).string() + ": File name too long");
    EXPECT_FALSE(state.recording);
}

TEST_F(ClientRecording, MidMatchStartBeginsWithTheLatestStateTextsAndTheClientAtTimeZero) {
    // The list mixes texts that describe a lasting state, some of them sent twice, with passing
    // ones such as print and chat, which must not be kept.
    for (const char* text : {"map old", "pmove a", "print hello", "scores\n1", "follow -", "netmode q3", "spectator 0",
                             "rankedhere 1", "spectators\tann", "serverdemo", "map square", "pmove b", "chat x",
                             "scores\n2", "scores+\n3", "spectator 1"}) {
        (void)demo_server_text(state, text, at_us(1000));
    }
    demo_connected(state, 3, 1, 0);
    EXPECT_EQ(record({"mid"}, at_us(5'000'000)), "recording " + demo("mid").string());
    (void)demo_server_text(state, "print after", at_us(5'250'000));
    (void)finish_recording(state);

    // A later text takes the place of the earlier one with the same word, so "map square" comes
    // first although it arrived late: it replaced "map old". The scoreboard continuation follows
    // its scoreboard, and the client number is added last.
    const std::vector<std::string> start = {"map square",      "pmove b",    "scores\n2",   "scores+\n3",
                                            "follow -",        "netmode q3", "spectator 1", "rankedhere 1",
                                            "spectators\tann", "serverdemo", "client 3"};
    const std::vector<DemoRecord> records = read_back(demo("mid"));
    ASSERT_EQ(records.size(), start.size() + 1);
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_EQ(records[i], (DemoRecord{0, start[i]})) << i;
    }
    // Record times count from the start of the recording: 5,250,000 - 5,000,000 = 250,000.
    EXPECT_EQ(records.back(), (DemoRecord{250'000, std::string("print after")}));
}

TEST_F(ClientRecording, OneFullSnapshotASecondAndDeltasBetween) {
    // Starting at 4 ms puts snapshot 1 at time 0 and snapshot n at (n - 1) * 4 ms.
    EXPECT_EQ(record({"steady"}, at_us(4000)), "recording " + demo("steady").string());
    snapshots(1, 750);  // 4 ms to 3 s
    (void)finish_recording(state);

    // The raw reader is needed here because the client's reader returns decoded snapshots, which
    // no longer tell whether they were stored full or as deltas.
    const std::optional<test::ReadDemoFile> raw = test::read_demo_file(demo("steady"));
    ASSERT_TRUE(raw);
    std::vector<std::uint64_t> full_times;
    std::size_t snapshot_count = 0;
    for (const test::ReadDemoRecord& record : raw->records) {
        if (record.kind != 1) continue;
        ++snapshot_count;
        if (record.full_snapshot()) full_times.push_back(record.time_us);
    }
    EXPECT_EQ(snapshot_count, 750u);
    // Snapshot 251 falls at 250 * 4 ms = 1 s and 501 at 2 s. The last one, 750, is at 2.996 s,
    // just before a fourth full snapshot would be due.
    EXPECT_EQ(full_times, (std::vector<std::uint64_t>{0, 1'000'000, 2'000'000}));

    // Reading again through the client's reader shows that the deltas decode: a delta whose base
    // was missing would end the reading early.
    const std::vector<DemoRecord> records = read_back(demo("steady"));
    std::vector<std::uint32_t> expected_seqs;
    for (std::uint32_t seq = 1; seq <= 750; ++seq) expected_seqs.push_back(seq);
    EXPECT_EQ(seqs_of(records), expected_seqs);
    // Standing still: the one input record at the first snapshot.
    ASSERT_GE(records.size(), 2u);
    // No texts or client number were known, so record 0 is the first snapshot and its input comes
    // right after it.
    EXPECT_EQ(records[1], (DemoRecord{0, UserCmd{}}));
    std::size_t inputs = 0;
    for (const DemoRecord& record : records) inputs += std::holds_alternative<UserCmd>(record.content) ? 1u : 0u;
    EXPECT_EQ(inputs, 1u);
}

TEST_F(ClientRecording, InputIsWrittenWhenItChanges) {
    EXPECT_EQ(record({"moves"}, at_us(4000)), "recording " + demo("moves").string());
    // `recorded_input` turns held keys into the movement values a command carries: 127 for
    // forward, -127 for left, and a duration of 0.
    UserCmd running = recorded_input({.yaw = 90, .pitch = 5, .forward = true, .left = true, .jump = true});
    snapshots(1, 3);
    snapshots(4, 6, running);
    snapshots(7, 8);
    (void)finish_recording(state);

    std::vector<DemoRecord> inputs;
    for (const DemoRecord& record : read_back(demo("moves"))) {
        if (std::holds_alternative<UserCmd>(record.content)) inputs.push_back(record);
    }
    // With the start at 4 ms, snapshot 4 is at 16 - 4 = 12 ms and snapshot 7 at 28 - 4 = 24 ms.
    // Unchanged input in between adds no record, while letting go of the keys does.
    EXPECT_EQ(inputs, (std::vector<DemoRecord>{{0, UserCmd{}}, {12'000, running}, {24'000, UserCmd{}}}));
    EXPECT_EQ(running.forward, 127);
    EXPECT_EQ(running.side, -127);
    EXPECT_EQ(running.duration_us, 0u);
}

TEST_F(ClientRecording, HeldInputMovesAtFullScale) {
    // Opposite keys cancel out.
    EXPECT_EQ(recorded_input({.forward = true, .back = true}).forward, 0);
    EXPECT_EQ(recorded_input({.back = true}).forward, -127);
    EXPECT_EQ(recorded_input({.right = true}).side, 127);
    const UserCmd all =
        recorded_input({.crouch = true, .attack = true, .attack2 = true, .jump_press = true, .weapon = 1});
    // `jump_press` is carried apart from `jump`, so setting one must not set the other.
    EXPECT_TRUE(all.crouch && all.attack && all.attack2 && all.jump_press && !all.jump);
    EXPECT_EQ(all.weapon, 1);
}

TEST_F(ClientRecording, ReplaysOffOrNoConnectionEndsTheRecording) {
    // The arguments after the state are the replays setting, the replay length in minutes and
    // whether the client is connected.
    EXPECT_EQ(demo_frame(state, 1, 5, true), std::nullopt);
    (void)record({"a"});
    EXPECT_EQ(demo_frame(state, 1, 5, true), std::nullopt);
    EXPECT_EQ(demo_frame(state, 0, 5, true), "demo saved: " + demo("a").string());
    // The saved line appears once, in the frame that ends the recording; later frames return
    // nothing.
    EXPECT_EQ(demo_frame(state, 0, 5, true), std::nullopt);
    (void)record({"b"});
    EXPECT_EQ(demo_frame(state, 1, 5, false), "demo saved: " + demo("b").string());
}

TEST_F(ClientRecording, AutorecordStartsAtTheFirstSnapshotAfterConnecting) {
    (void)demo_server_text(state, "map square", at_us(0));
    // Connecting only marks the start as pending. The file is opened at the first snapshot, when
    // the map text that names it has arrived.
    demo_connected(state, 2, 1, 1);
    EXPECT_TRUE(state.autorecord_pending);
    const std::vector<std::string> lines =
        demo_snapshot(state, numbered_snapshot(1), UserCmd{}, at_us(4000), march_second);
    EXPECT_EQ(lines, std::vector<std::string>{"recording " + demo("2025-03-02_14-03-07_square").string()});
    EXPECT_FALSE(state.autorecord_pending);
    (void)finish_recording(state);
    const std::vector<DemoRecord> records = read_back(demo("2025-03-02_14-03-07_square"));
    EXPECT_EQ(texts_of(records), (std::vector<std::string>{"map square", "client 2"}));
    // The snapshot that triggers the start is itself recorded, so the file begins with a picture
    // of the game.
    EXPECT_EQ(seqs_of(records), std::vector<std::uint32_t>{1});

    // Autorecord needs both settings on; either one alone leaves nothing pending.
    for (const auto& [replays, autorecord] : std::vector<std::pair<float, float>>{{1, 0}, {0, 1}}) {
        demo_connected(state, 2, replays, autorecord);
        EXPECT_FALSE(state.autorecord_pending);
    }
    // Replays turned off after the connect cancel the pending start.
    demo_connected(state, 2, 1, 1);
    (void)demo_frame(state, 0, 5, true);
    EXPECT_TRUE(demo_snapshot(state, numbered_snapshot(2), UserCmd{}, at_us(8000), march_second).empty());
    EXPECT_FALSE(state.recording);
}

TEST_F(ClientRecording, AFullDiskStopsTheRecordingWithOneLine) {
    // On Linux, `/dev/full` opens normally but fails each write with "No space left on device".
    // The recording is put together by hand because `record_command` would only create files in
    // the demos folder.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Result<DemoWriter> writer = create_demo_writer(BufferedFileWriter(fd), version_tag);
    ASSERT_TRUE(writer);
    state.recording = std::move(*writer);
    state.recording_path = "/dev/full";
    state.recording_start = at_us(0);

    std::vector<std::string> lines;
    // The failure shows only once the buffered bytes are passed on, so the loop has to write
    // enough for that. Either a snapshot or a text may meet it, so the lines of both are
    // collected.
    for (std::uint32_t seq = 1; seq <= 500; ++seq) {
        for (std::string& line : demo_snapshot(state, numbered_snapshot(seq, static_cast<float>(seq)), UserCmd{},
                                               at_us(std::uint64_t{seq} * 4000), march_second)) {
            lines.push_back(std::move(line));
        }
        if (std::optional<std::string> line = demo_server_text(state, "print x", at_us(std::uint64_t{seq} * 4000))) {
            lines.push_back(std::move(*line));
        }
    }
    EXPECT_EQ(lines, std::vector<std::string>{"recording stopped, can't write /dev/full: No space left on device"});
    // The failed write clears the recording, so the calls after it have no file to write to and
    // don't repeat the message.
    EXPECT_FALSE(state.recording);
    EXPECT_EQ(stop_command(state), "not recording");
}

TEST_F(ClientRecording, ClosingOnAFullDiskSaysTheDemoMayBeIncomplete) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Result<DemoWriter> writer = create_demo_writer(BufferedFileWriter(fd), version_tag);
    ASSERT_TRUE(writer);
    state.recording = std::move(*writer);
    state.recording_path = "/dev/full";
    // Only the header waits in the buffer here, so the error first shows when closing writes it
    // out, and the wording differs from a failure in the middle of a recording.
    EXPECT_EQ(finish_recording(state), "demo /dev/full may be incomplete: No space left on device");
    EXPECT_FALSE(state.recording);
}

// A reordered datagram delivers 6 after 7: the recording leaves it out, so
// 8, coded against 7, names a base every reader holds.
TEST_F(ClientRecording, AnOlderOrRepeatedSnapshotIsLeftOut) {
    (void)record({"reordered"}, at_us(0));
    // The second 7 equals the newest number already written and is dropped as well; only a
    // strictly newer snapshot is recorded.
    for (const std::uint32_t seq : {5u, 7u, 6u, 7u, 8u}) {
        (void)demo_snapshot(state, numbered_snapshot(seq, static_cast<float>(seq)), UserCmd{},
                            at_us(std::uint64_t{seq} * 4000), march_second);
    }
    (void)finish_recording(state);
    EXPECT_EQ(seqs_of(read_back(demo("reordered"))), (std::vector<std::uint32_t>{5, 7, 8}));
}

TEST_F(ClientRecording, ANewConnectionStartsTheSnapshotNumbersAgain) {
    // These snapshots leave 901 as the newest number. If the next connection kept it, snapshots 1
    // and 2 would count as old and be left out.
    demo_connected(state, 2, 1, 0);
    for (const std::uint32_t seq : {900u, 901u}) {
        (void)demo_snapshot(state, numbered_snapshot(seq), UserCmd{}, at_us(std::uint64_t{seq} * 4000), march_second);
    }
    // The next server numbers its snapshots from the start again.
    demo_connected(state, 4, 1, 1);
    const std::vector<std::string> lines =
        demo_snapshot(state, numbered_snapshot(1), UserCmd{}, at_us(4'000'000), march_second);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("recording ")) << lines[0];
    (void)demo_snapshot(state, numbered_snapshot(2), UserCmd{}, at_us(4'004'000), march_second);
    // The name is built by autorecord, so the path is taken from the returned line instead of
    // being spelled out.
    const std::filesystem::path path = lines[0].substr(std::string_view("recording ").size());
    (void)finish_recording(state);
    EXPECT_EQ(seqs_of(read_back(path)), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(ClientRecording, SequenceOrderSurvivesWrapping) {
    (void)record({"wraps"}, at_us(0));
    // The numbers wrap from 0xFFFFFFFF to 0, so 0 is newer by one although it is smaller, and the
    // repeated 0xFFFFFFFF after it is older. A plain comparison would drop 0 and 1. The instants
    // are all equal, so only the number can decide.
    for (const std::uint32_t seq : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 1u}) {
        (void)demo_snapshot(state, numbered_snapshot(seq), UserCmd{}, at_us(4000), march_second);
    }
    (void)finish_recording(state);
    EXPECT_EQ(seqs_of(read_back(demo("wraps"))), (std::vector<std::uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 1u}));
}

TEST_F(ClientRecording, ResetKeepsTheFolderAndKeepLengthAndDropsTheRecordingQuietly) {
    (void)demo_server_text(state, "map square", at_us(0));
    demo_connected(state, 4, 1, 0);
    (void)demo_frame(state, 1, 2, true);
    (void)record({"dropped"}, at_us(0));
    snapshots(1, 10);
    const std::filesystem::path folder = state.demos_folder;

    reset_demo_state(state, at_us(9'000'000));
    EXPECT_EQ(state.demos_folder, folder);
    // Two minutes from `demo_frame`, in microseconds: 2 * 60 * 1,000,000.
    EXPECT_EQ(state.keep_length_us, 120'000'000u);
    EXPECT_EQ(state.replay_origin, at_us(9'000'000));
    EXPECT_FALSE(state.recording);
    // The client number, state texts and newest snapshot number belong to the old connection and
    // would be wrong for the next one.
    EXPECT_FALSE(state.client_number);
    EXPECT_TRUE(state.state_texts.empty());
    EXPECT_TRUE(state.replay_segments.empty());
    EXPECT_FALSE(state.newest_snapshot_seq);
    // The dropped writer passed on what it had buffered.
    EXPECT_EQ(seqs_of(read_back(demo("dropped"))).size(), 10u);
}

}  // namespace
}  // namespace varlo
