/*
 * Pins down the demo file format byte by byte, together with the buffering and error reports of
 * the writer behind it. A test creates a file, wraps it in a demo writer, which puts out the
 * header first, appends records or snapshots, and finishes the writer before it reads the file
 * back. Finishing matters because small records wait in a buffer; tests that look at the file
 * earlier do so to watch that buffer. The writer carries the clock for time deltas and the
 * baseline for snapshots from one record to the next, so the order of calls decides the bytes.
 */
#include "game/demo_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_io.hpp"
#include "common/version_tag.hpp"
#include "tests/game/hex.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using testing::compact_hex;
using testing::from_hex;
using testing::to_hex;

// The spaces split the header into its fields: four bytes, four bytes, a two-byte little-endian
// length of 9, and nine bytes of version text, 19 in all. The text has to match version_tag, which
// create() passes in.
const char* const empty_demo_hex = "5644454d 01000000 0900 302e302e342d703137";

std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

class DemoFile : public ::testing::Test {
protected:
    // Declared before path_, whose initializer uses it; members are initialized in the order of
    // their declaration.
    testing::TempFolder folder_;
    std::filesystem::path path_ = folder_ / "first.vdemo";

    // Uses EXPECT because ASSERT returns without a value and so does not compile in a function
    // that returns one.
    DemoWriter create() {
        Result<BufferedFileWriter> file = create_new_file(path_);
        EXPECT_TRUE(file) << file.error();
        Result<DemoWriter> writer = create_demo_writer(std::move(*file), version_tag);
        EXPECT_TRUE(writer) << writer.error();
        return std::move(*writer);
    }

    // Reads what has reached the file, so a test must finish its writer first to see every record.
    std::string file_hex() {
        Result<std::string> content = read_whole_file(path_);
        EXPECT_TRUE(content) << content.error();
        return to_hex(text_bytes(*content));
    }

    // Counts only bytes already handed to the file, not those in the writer's buffer. The
    // buffering tests rely on this difference.
    std::uintmax_t file_size() { return std::filesystem::file_size(path_); }

    // Takes the writer by value, so callers with a named writer must move it in and cannot go on
    // writing to it.
    void finish(DemoWriter writer) {
        Status finished = finish_demo_writer(std::move(writer));
        EXPECT_TRUE(finished) << finished.error();
    }
};

TEST_F(DemoFile, WithoutRecordsIsTheNineteenByteHeader) {
    finish(create());
    EXPECT_EQ(file_size(), 19u);
    EXPECT_EQ(file_hex(), compact_hex(empty_demo_hex));
}

// The missing baseline makes the first snapshot a full one, and the zero clock makes the first
// record's delta its own time.
TEST_F(DemoFile, CreationStartsWithoutBaselineAtTimeZero) {
    DemoWriter writer = create();
    EXPECT_FALSE(writer.baseline);
    EXPECT_EQ(writer.last_time_us, 0u);
    EXPECT_EQ(writer.last_full_us, 0u);
    finish(std::move(writer));
}

struct RecordCase {
    const char* name;
    DemoRecordKind kind;
    std::vector<std::uint8_t> payload;
    const char* record_hex;  // with the delta of a record at 1000 µs
};

void PrintTo(const RecordCase& test, std::ostream* out) { *out << test.name; }

// Joins the file fixture with a parameter, which is why it uses WithParamInterface instead of
// TestWithParam.
class DemoRecordBytes : public DemoFile, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(DemoRecordBytes, FollowTheHeader) {
    DemoWriter writer = create();
    ASSERT_TRUE(write_demo_record(writer, GetParam().kind, 1000, GetParam().payload));
    finish(std::move(writer));
    EXPECT_EQ(file_hex(), compact_hex(empty_demo_hex) + compact_hex(GetParam().record_hex));
}

// One field away from the default, so that the 7f (127) in the expected input record shows where
// the forward key is stored.
NumberedCmd forward_command() {
    NumberedCmd command;
    command.cmd.forward = 127;
    return command;
}

// Each record is a kind byte, a four-byte delta, a four-byte payload length and the payload, with
// the numbers little-endian: e8030000 is 1000 and 0a000000 is the ten bytes of "map square". The
// input and snapshot rows also fix the encoding of their messages, so a change to either encoder
// shows up here.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DemoRecordBytes,
    ::testing::Values(
        RecordCase{"text", DemoRecordKind::text, text_bytes("map square"),
                   "02 e8030000 0a000000 6d6170207371756172 65"},
        RecordCase{"empty_text", DemoRecordKind::text, {}, "02 e8030000 00000000"},
        RecordCase{"input", DemoRecordKind::input, write_input_message({0, std::nullopt, {forward_command()}}),
                   "03 e8030000 23000000 01 0000000000000000 00 00000000 01"
                   " 00000000 00000000 7f 00 00 06 00000000 00000000"},
        RecordCase{"snapshot", DemoRecordKind::snapshot, write_snapshot(Snapshot{}, nullptr),
                   "01 e8030000 6b000000"
                   " 01 00000000 00 00000000 0000000000000000 00000000 0000 0000 ff 00000000 ff 00 ff ff ff 00 00 00"
                   " ffff 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
                   " 00000600 00000000 00606a47 00000000 00606a47 00000000 00606a47 00 00"}),
    [](const auto& item) { return std::string(item.param.name); });

// Nine bytes are the kind, the delta and the length: 1 + 4 + 4. An empty payload adds nothing but
// is still recorded.
TEST_F(DemoFile, EmptyTextRecordIsNineBytes) {
    DemoWriter writer = create();
    ASSERT_TRUE(write_demo_record(writer, DemoRecordKind::text, 0, {}));
    finish(std::move(writer));
    EXPECT_EQ(file_size(), 19u + 9u);
}

TEST_F(DemoFile, AnEarlierRecordGetsDeltaZeroAndKeepsTheClock) {
    DemoWriter writer = create();
    const std::vector<std::uint8_t> nothing;
    ASSERT_TRUE(write_demo_record(writer, 2, 0, nothing));
    ASSERT_TRUE(write_demo_record(writer, 2, 250000, nothing));
    ASSERT_TRUE(write_demo_record(writer, 2, 240000, nothing));
    // The clock stays at the latest time seen. Had it gone back to 240000, the next delta would be
    // 10004 instead of 4 and playback time would run ahead of the recording.
    EXPECT_EQ(writer.last_time_us, 250000u);
    ASSERT_TRUE(write_demo_record(writer, 2, 250004, nothing));
    finish(std::move(writer));
    EXPECT_EQ(file_hex(), compact_hex(empty_demo_hex) + compact_hex("02 00000000 00000000  02 90d00300 00000000"
                                                                    " 02 00000000 00000000  02 04000000 00000000"));
}

// The gap of 5000000000 µs exceeds the 4294967295 a four-byte delta can hold, so ffffffff is
// stored. The clock still moves to the real time, which makes the third delta 1000.
TEST_F(DemoFile, AGapTooLongForTheDeltaIsCutAndLaterDeltasCountFromTheTrueTime) {
    DemoWriter writer = create();
    const std::vector<std::uint8_t> nothing;
    ASSERT_TRUE(write_demo_record(writer, 2, 1000, nothing));
    ASSERT_TRUE(write_demo_record(writer, 2, 1000 + 5000ull * 1000000, nothing));
    ASSERT_TRUE(write_demo_record(writer, 2, 2000 + 5000ull * 1000000, nothing));
    finish(std::move(writer));
    EXPECT_EQ(file_hex(), compact_hex(empty_demo_hex) +
                              compact_hex("02 e8030000 00000000  02 ffffffff 00000000  02 e8030000 00000000"));
}

// The limit itself is allowed, one byte more is not. A refusal changes neither the clock nor the
// file: the final size holds just the header and the accepted record.
TEST_F(DemoFile, RefusesAPayloadReadersWouldStopAt) {
    DemoWriter writer = create();
    std::vector<std::uint8_t> payload(max_demo_payload + 1, 0x41);
    EXPECT_FALSE(write_demo_record(writer, DemoRecordKind::text, 5000, payload));
    EXPECT_EQ(writer.last_time_us, 0u);
    payload.pop_back();
    ASSERT_TRUE(write_demo_record(writer, DemoRecordKind::text, 5000, payload));
    finish(std::move(writer));
    EXPECT_EQ(file_size(), 19u + 9u + max_demo_payload);
}

TEST_F(DemoFile, RecordsWaitInTheBufferUntilItIsFull) {
    DemoWriter writer = create();
    // 19 + 9 + 8000 bytes fit in the 8192-byte buffer.
    ASSERT_TRUE(write_demo_record(writer, DemoRecordKind::text, 0, std::vector<std::uint8_t>(8000, 'a')));
    EXPECT_EQ(file_size(), 0u);
    // The next record's head fits too; its payload does not, so what is
    // buffered goes out first and the payload waits.
    ASSERT_TRUE(write_demo_record(writer, DemoRecordKind::text, 0, std::vector<std::uint8_t>(200, 'b')));
    // The buffer held 8037 bytes with the second head, and 200 more would make 8237, past 8192. So
    // the head is in the file while its payload is not.
    EXPECT_EQ(file_size(), 19u + 9u + 8000u + 9u);
    // A piece larger than the whole buffer goes straight to the file.
    ASSERT_TRUE(write_demo_record(writer, DemoRecordKind::text, 0, std::vector<std::uint8_t>(9000, 'c')));
    // The waiting 200 bytes and the new head go out before the large payload, which keeps the
    // records in order. Nothing is left for finishing to add.
    EXPECT_EQ(file_size(), 19u + 9u + 8000u + 9u + 200u + 9u + 9000u);
    finish(std::move(writer));
    EXPECT_EQ(file_size(), 19u + 9u + 8000u + 9u + 200u + 9u + 9000u);
}

// Going out of scope without finish writes the buffer out too, though no status is returned that
// could tell of a failure.
TEST_F(DemoFile, ADroppedWriterStillLeavesWhatItBuffered) {
    {
        DemoWriter writer = create();
        ASSERT_TRUE(write_demo_record(writer, DemoRecordKind::text, 0, {}));
    }
    EXPECT_EQ(file_size(), 19u + 9u);
}

TEST_F(DemoFile, IsNeverCreatedOverAnExistingFile) {
    testing::write_file(path_, "keep");
    Result<BufferedFileWriter> file = create_new_file(path_);
    ASSERT_FALSE(file);
    // The system's text for EEXIST. The old content must survive the refused creation as well.
    EXPECT_EQ(file.error(), "File exists");
    EXPECT_EQ(*read_whole_file(path_), "keep");
}

TEST_F(DemoFile, SnapshotsAreFullAtTheStartAndOncePerSecond) {
    DemoWriter writer = create();
    struct Step {
        std::uint64_t time_us;
        bool full;
    };
    // 1004000 is 1000000 after the full one at 4000; the earlier 500000 counts
    // as no time since the last full one.
    const Step steps[] = {{4000, true},     {8000, false},   {1003999, false}, {1004000, true},
                          {1008000, false}, {500000, false}, {2004000, true}};
    std::uint32_t seq = 100;
    std::vector<std::string> expected;
    for (const Step& step : steps) {
        Snapshot snapshot;
        snapshot.seq = seq++;
        snapshot.time_us = step.time_us;
        // Copied before the write, because the write replaces the writer's baseline with the new
        // snapshot.
        const std::optional<Snapshot> baseline = writer.baseline;
        ASSERT_TRUE(write_demo_snapshot(writer, snapshot, step.time_us));
        ASSERT_TRUE(writer.baseline);
        EXPECT_EQ(*writer.baseline, snapshot);
        // A full snapshot is coded against nothing, any other against the one written just before
        // it, not against the last full one. A reader therefore needs every record since the last
        // full snapshot.
        const Snapshot* base = step.full ? nullptr : &*baseline;
        ASSERT_TRUE(step.full || baseline);
        if (step.full) {
            EXPECT_EQ(writer.last_full_us, step.time_us);
        }
        expected.push_back(to_hex(write_snapshot(snapshot, base)));
    }
    finish(std::move(writer));

    // Every record is the snapshot coded as expected: read the records back.
    std::vector<std::uint8_t> bytes = from_hex(file_hex());
    std::size_t at = 19;
    for (const std::string& payload : expected) {
        ASSERT_LE(at + 9, bytes.size());
        EXPECT_EQ(bytes[at], 1);
        // The two low bytes of the length are enough while payloads stay below 65536 bytes.
        const std::size_t length = bytes[at + 5] | bytes[at + 6] << 8;
        ASSERT_LE(at + 9 + length, bytes.size());
        EXPECT_EQ(to_hex(std::span(bytes).subspan(at + 9, length)), payload);
        at += 9 + length;
    }
    // No bytes may follow the last expected record.
    EXPECT_EQ(at, bytes.size());
}

// /dev/full takes the open and refuses every write, as a full disk does.
Result<BufferedFileWriter> full_device() {
    // Without O_CREAT the open fails where the device does not exist, and the tests that need it
    // are skipped.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failure("no /dev/full");
    return BufferedFileWriter(fd);
}

TEST(DemoWriteErrors, AreReportedWhenTheBufferGoesOut) {
    Result<BufferedFileWriter> device = full_device();
    if (!device) GTEST_SKIP() << device.error();
    Result<DemoWriter> writer = create_demo_writer(std::move(*device), version_tag);
    ASSERT_TRUE(writer);  // the header waits in the buffer
    ASSERT_TRUE(write_demo_record(*writer, DemoRecordKind::text, 0, std::vector<std::uint8_t>(100, 'a')));
    // 9000 bytes do not fit behind the 128 already waiting, so this write is the first to reach
    // the device and the first that can fail.
    Status failed = write_demo_record(*writer, DemoRecordKind::text, 0, std::vector<std::uint8_t>(9000, 'a'));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No space left on device");
    // Finishing fails as well, so a caller that looks only at the last status still learns of the
    // loss.
    Status finished = finish_demo_writer(std::move(*writer));
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), "No space left on device");
}

// With nothing buffered, closing writes nothing, so even a device that refuses every write gives
// no error.
TEST(DemoWriteErrors, AnEmptyBufferFinishesWithoutError) {
    Result<BufferedFileWriter> device = full_device();
    if (!device) GTEST_SKIP() << device.error();
    EXPECT_TRUE(device->close());
}

TEST(DemoWriteErrors, AHeaderThatCannotBeWrittenFailsCreation) {
    Result<BufferedFileWriter> device = full_device();
    if (!device) GTEST_SKIP() << device.error();
    // Longer than the 8192-byte buffer, so the header goes to the device during creation instead
    // of waiting.
    const std::string long_version(9000, 'v');
    Result<DemoWriter> writer = create_demo_writer(std::move(*device), long_version);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error(), "No space left on device");
}

TEST(DemoWriteErrors, AVersionTextPastItsLengthFieldIsRefused) {
    testing::TempFolder folder;
    Result<BufferedFileWriter> file = create_new_file(folder / "long.vdemo");
    ASSERT_TRUE(file);
    // One more than 65535, the most a two-byte length can hold. No part of the header reaches the
    // file.
    Result<DemoWriter> writer = create_demo_writer(std::move(*file), std::string(65536, 'v'));
    ASSERT_FALSE(writer);
    EXPECT_EQ(std::filesystem::file_size(folder / "long.vdemo"), 0u);
}

}  // namespace
}  // namespace varlo
