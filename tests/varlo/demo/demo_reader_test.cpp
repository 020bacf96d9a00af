// The demo reader over hand-built bytes and over files of the demo writer:
// the header's failure steps, record reading to the end or to a cut, the
// payload limit checked before anything is taken, the three record kinds and
// their failures.

#include "varlo/demo/demo_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/version_tag.hpp"
#include "game/demo_writer.hpp"
#include "platform/buffered_file_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"

namespace varlo {
namespace {

using test::bytes_of;
using test::DemoBytesBuilder;
using test::input_payload;
using test::numbered_snapshot;

// Every record to the end, or the first error's text.
struct ReadAll {
    // Records read before an error are kept, so a test can see how far the reading got.
    std::vector<DemoRecord> records;
    // Stays empty when the reader reaches the end, which includes a last record that was cut.
    std::optional<std::string> error;
};

// Takes the caller's reader by reference, so its position and time can be checked afterwards.
// Stops at the first error and doesn't try the records behind it.
ReadAll read_all(DemoReader& reader) {
    ReadAll all;
    for (;;) {
        // Two layers: a failed Result is an error, while a good one holding an empty optional is
        // the end of the demo.
        Result<std::optional<DemoRecord>> next = read_demo_record(reader);
        if (!next) {
            all.error = next.error();
            return all;
        }
        if (!*next) return all;
        all.records.push_back(std::move(**next));
    }
}

// For tests that need only the records. A header that fails is reported here and gives an empty
// ReadAll, so callers never touch a reader that doesn't exist.
ReadAll read_all(const DemoBytesBuilder& demo) {
    Result<DemoReader> reader = read_demo_header(demo.share());
    EXPECT_TRUE(reader) << reader.error();
    if (!reader) return {};
    return read_all(*reader);
}

std::string first_error(const DemoBytesBuilder& demo) {
    ReadAll all = read_all(demo);
    return all.error.value_or("(no error)");
}

// Sends the snapshot through the encoder and back without a base, so that whatever the encoding
// rounds off is gone from the expected value as well. An empty history is enough because no base
// is named.
Snapshot decoded(const Snapshot& snapshot) {
    SnapshotHistory history;
    return *read_snapshot(history, write_snapshot(snapshot, nullptr));
}

TEST(DemoHeader, EachStepFailsWithItsText) {
    const std::vector<std::uint8_t> whole = DemoBytesBuilder{}.header().bytes;
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    // The cuts at 3, 7 and 9 bytes fall inside the magic, the format number and the text length,
    // which take 4, 4 and 2 bytes. XYZ! has nothing after its four bytes yet gets the magic's
    // error, so the magic is judged before more is read. 16777216 has its one set byte at the
    // opposite end from that of 1, so a reader that took a single byte or the wrong byte order
    // would not report it.
    const std::vector<Case> cases = {
        {{}, "failed to fill whole buffer"},
        {{whole.begin(), whole.begin() + 3}, "failed to fill whole buffer"},
        {{whole.begin(), whole.begin() + 7}, "failed to fill whole buffer"},
        {{whole.begin(), whole.begin() + 9}, "failed to fill whole buffer"},
        {{whole.begin(), whole.end() - 1}, "failed to fill whole buffer"},  // inside the version text
        {DemoBytesBuilder{}.header("VDEX").bytes, "not a varlo demo"},
        {bytes_of("XYZ!"), "not a varlo demo"},
        {DemoBytesBuilder{}.header("VDEM", 2).bytes, "demo format 2, this game reads 1"},
        {DemoBytesBuilder{}.header("VDEM", 0x01000000).bytes, "demo format 16777216, this game reads 1"},
        {DemoBytesBuilder{}.header("VDEM", 1, {0xFF, 0xFE}).bytes, "broken demo header"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the use count below counts nothing but this pointer and what
        // the reader kept.
        auto data = std::make_shared<const std::vector<std::uint8_t>>(c.bytes);
        Result<DemoReader> reader = read_demo_header(data);
        ASSERT_FALSE(reader) << c.error;
        EXPECT_EQ(reader.error(), c.error);
        // The failed reader let go of the bytes.
        EXPECT_EQ(data.use_count(), 1) << c.error;
    }
}

TEST(DemoHeader, HeaderAloneHoldsNothingAndStaysAtTheEnd) {
    Result<DemoReader> reader = read_demo_header(DemoBytesBuilder{}.header().share());
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->version, version_tag);
    // Ten bytes of magic, format and text length, then the nine of the version text.
    EXPECT_EQ(reader->length, 19u);
    EXPECT_EQ(reader->position, 19u);
    EXPECT_EQ(reader->time_us, 0u);
    EXPECT_TRUE(reader->snapshot_history.empty());
    // Asking again at the end must go on giving an empty result, neither an error nor a record.
    for (int call = 0; call < 3; ++call) {
        Result<std::optional<DemoRecord>> next = read_demo_record(*reader);
        ASSERT_TRUE(next) << next.error();
        EXPECT_FALSE(*next);
    }
}

TEST(DemoHeader, AnEmptyVersionTextIsAccepted) {
    Result<DemoReader> reader = read_demo_header(DemoBytesBuilder{}.header("VDEM", 1, {}).share());
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->version, "");
    // With no text the header is just its fixed 4 + 4 + 2 bytes, and the first record would start
    // there.
    EXPECT_EQ(reader->position, 10u);
}

TEST(DemoReader, ReadersShareTheBytesWithoutACopy) {
    DemoBytes data = DemoBytesBuilder{}.header().text(5, "print hi").share();
    Result<DemoReader> first = read_demo_header(data);
    Result<DemoReader> second = read_demo_header(data);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->data.get(), data.get());
    EXPECT_EQ(second->data.get(), data.get());
    // The test's own pointer and one in each reader.
    EXPECT_EQ(data.use_count(), 3);
    // Each reader keeps its own place.
    EXPECT_EQ(read_all(*first).records.size(), 1u);
    EXPECT_EQ(second->position, 19u);
    EXPECT_EQ(read_all(*second).records.size(), 1u);
}

TEST(DemoReader, RecordTimesAreTheRunningSumOfDeltas) {
    const Snapshot one = numbered_snapshot(1, 10);
    const Snapshot two = numbered_snapshot(2, 20);
    DemoBytesBuilder demo;
    // The deltas 0, 4000, 4000 and 4,294,967,295 add up to 4,294,975,295, which no longer fits 32
    // bits, so the running time has to be kept in 64. The second snapshot is stored against the
    // first and decodes only if the reader remembered that one.
    demo.header().text(0, "map square").snapshot(4000, one).snapshot(4000, two, &one).text(4'294'967'295u, "late");
    const ReadAll all = read_all(demo);
    ASSERT_FALSE(all.error) << *all.error;
    ASSERT_EQ(all.records.size(), 4u);
    EXPECT_EQ(all.records[0], (DemoRecord{0, std::string("map square")}));
    EXPECT_EQ(all.records[1], (DemoRecord{4000, decoded(one)}));
    EXPECT_EQ(all.records[2], (DemoRecord{8000, decoded(two)}));
    EXPECT_EQ(all.records[3].time_us, std::uint64_t{8000} + 4'294'967'295u);
}

TEST(DemoReader, ACutLastRecordEndsQuietlyAfterEveryWholeOne) {
    const Snapshot one = numbered_snapshot(1);
    DemoBytesBuilder demo;
    demo.header().text(0, "map square").snapshot(4000, one);
    const std::size_t last_start = demo.bytes.size();
    demo.snapshot(4000, numbered_snapshot(2, 5), &one);
    // Starts with nothing of the last record and ends one byte short of it, so the cut passes
    // through every place in its head and its payload.
    for (std::size_t cut = last_start; cut < demo.bytes.size(); ++cut) {
        DemoBytesBuilder shorter{{demo.bytes.begin(), demo.bytes.begin() + static_cast<std::ptrdiff_t>(cut)}};
        Result<DemoReader> reader = read_demo_header(shorter.share());
        ASSERT_TRUE(reader);
        const ReadAll all = read_all(*reader);
        EXPECT_FALSE(all.error) << "cut at " << cut << ": " << *all.error;
        EXPECT_EQ(all.records.size(), 2u) << "cut at " << cut;
        // The leftover bytes are used up, so the reader stands at the end and not at the start of
        // the broken record.
        EXPECT_EQ(reader->position, cut) << "cut at " << cut;
    }
}

TEST(DemoReader, PayloadLimitIsCheckedBeforeThePayloadIsTaken) {
    // The limit itself, 1,048,576 bytes, is still allowed; one byte more is refused below.
    const std::string longest(1'048'576, 'a');
    const ReadAll at_limit = read_all(DemoBytesBuilder{}.header().text(0, longest));
    ASSERT_FALSE(at_limit.error) << *at_limit.error;
    ASSERT_EQ(at_limit.records.size(), 1u);
    EXPECT_EQ(std::get<std::string>(at_limit.records[0].content).size(), 1'048'576u);

    EXPECT_EQ(first_error(DemoBytesBuilder{}.header().text(0, longest + "a")), "broken demo record");

    // A length field far beyond the file is refused as too long, not taken as
    // a cut, and the head's delta has already been counted.
    for (const std::uint32_t length : {1'048'577u, 0xFFFFFFFFu}) {
        DemoBytesBuilder demo;
        demo.header().head(2, 250, length);
        // Sixteen bytes follow, far fewer than the head promises, so a reader that compared the
        // length with the file first would call this a cut and end quietly.
        demo.bytes.resize(demo.bytes.size() + 16, 'x');
        Result<DemoReader> reader = read_demo_header(demo.share());
        ASSERT_TRUE(reader);
        Result<std::optional<DemoRecord>> next = read_demo_record(*reader);
        ASSERT_FALSE(next) << length;
        EXPECT_EQ(next.error(), "broken demo record");
        EXPECT_EQ(reader->time_us, 250u);
        // 19 bytes of header and 9 of record head: the refused payload is not skipped. Other bad
        // records are passed whole, as a later test checks.
        EXPECT_EQ(reader->position, 28u);
    }
}

TEST(DemoReader, UnknownKindsAreRefusedWithTheirNumber) {
    // The known kinds are 1 to 3, so these are the neighbours on both sides and the largest a byte
    // can hold.
    for (const std::uint8_t kind : std::vector<std::uint8_t>{0, 4, 255}) {
        EXPECT_EQ(first_error(DemoBytesBuilder{}.header().record(kind, 0, bytes_of("x"))),
                  "unknown demo record " + std::to_string(kind));
    }
}

TEST(DemoReader, TextIsReadAsLossyUtf8) {
    const ReadAll all =
        read_all(DemoBytesBuilder{}.header().record(2, 0, std::vector<std::uint8_t>{'a', 0xFF, 'b'}).text(0, ""));
    ASSERT_FALSE(all.error);
    ASSERT_EQ(all.records.size(), 2u);
    // The stray FF becomes the replacement character, EF BF BD in UTF-8. The literal is split
    // because b is a hex digit and would otherwise be read as part of the last escape.
    EXPECT_EQ(std::get<std::string>(all.records[0].content),
              "a\xEF\xBF\xBD"
              "b");
    // An empty text is a record of its own and must not be mistaken for the end.
    EXPECT_EQ(std::get<std::string>(all.records[1].content), "");
}

TEST(DemoReader, SnapshotAgainstAMissingBaseOrMalformedIsBroken) {
    const Snapshot one = numbered_snapshot(1);
    const Snapshot two = numbered_snapshot(2, 8);
    // A demo cut at its start: the delta's base was never read.
    EXPECT_EQ(first_error(DemoBytesBuilder{}.header().snapshot(0, two, &one)), "broken snapshot in demo");
    // A good snapshot with only its first byte changed, so nothing but the tag can be the cause of
    // the failure.
    std::vector<std::uint8_t> wrong_tag = write_snapshot(one, nullptr);
    wrong_tag[0] = 2;
    EXPECT_EQ(first_error(DemoBytesBuilder{}.header().record(1, 0, wrong_tag)), "broken snapshot in demo");
    EXPECT_EQ(first_error(DemoBytesBuilder{}.header().record(1, 0, std::vector<std::uint8_t>(9, 1))),
              "broken snapshot in demo");
}

TEST(DemoReader, InputYieldsTheFirstCommandOfAnAcceptedMessage) {
    UserCmd first;
    first.duration_us = 8000;
    // The angles are exact in binary, so they can be compared for equality after the trip through
    // bytes.
    first.yaw = 123.5f;
    first.pitch = -12.25f;
    first.forward = -127;
    first.side = 127;
    first.jump = true;
    first.attack2 = true;
    first.jump_press = true;
    first.weapon = 1;
    UserCmd other;
    other.forward = 5;
    // Sixteen is the most a message may carry; the next test has seventeen refused. The other
    // fifteen differ from the first, so picking the wrong one would show.
    std::vector<UserCmd> sixteen(16, other);
    sixteen.front() = first;

    const ReadAll all = read_all(DemoBytesBuilder{}.header().record(3, 0, input_payload(sixteen)));
    ASSERT_FALSE(all.error) << *all.error;
    ASSERT_EQ(all.records.size(), 1u);
    EXPECT_EQ(std::get<UserCmd>(all.records[0].content), first);
}

// Both ends of the command count, 0 and 17, a payload that stops within its second command, a
// changed first byte, and one that ends before the first command, which starts at byte 15.
TEST(DemoReader, MalformedInputIsBroken) {
    std::vector<std::uint8_t> seventeen = input_payload(std::vector<UserCmd>(17));
    std::vector<std::uint8_t> none = input_payload({});
    std::vector<std::uint8_t> two_short = input_payload(std::vector<UserCmd>(2));
    two_short.resize(15 + 39);
    std::vector<std::uint8_t> wrong_tag = input_payload({UserCmd{}});
    wrong_tag[0] = 2;
    std::vector<std::uint8_t> fourteen = input_payload({UserCmd{}});
    fourteen.resize(14);
    for (const std::vector<std::uint8_t>& payload : {seventeen, none, two_short, wrong_tag, fourteen}) {
        EXPECT_EQ(first_error(DemoBytesBuilder{}.header().record(3, 0, payload)), "broken input in demo")
            << payload.size();
    }
}

TEST(DemoReader, WeaponByteOneIsTheKnifeAndAnythingElseTheGun) {
    // Codes with no weapon of their own, such as 6 and 9, are read as 0 and don't break the
    // record.
    for (const auto& [code, weapon] :
         std::vector<std::pair<std::uint8_t, std::uint8_t>>{{6, 0}, {9, 0}, {0, 0}, {1, 1}}) {
        std::vector<std::uint8_t> payload = input_payload({UserCmd{}});
        payload[15 + 11] = code;  // the weapon byte of the first command
        const ReadAll all = read_all(DemoBytesBuilder{}.header().record(3, 0, payload));
        ASSERT_EQ(all.records.size(), 1u) << int{code};
        EXPECT_EQ(std::get<UserCmd>(all.records[0].content).weapon, weapon) << int{code};
    }
}

TEST(DemoReader, AfterAnErrorThePositionHasPassedTheWholeRecord) {
    DemoBytesBuilder demo;
    demo.header().record(7, 10, bytes_of("abc")).text(0, "after");
    Result<DemoReader> reader = read_demo_header(demo.share());
    ASSERT_TRUE(reader);
    EXPECT_FALSE(read_demo_record(*reader));
    // Header, record head and the three payload bytes make 31, so a further read would start at
    // the text record. The delta of the refused record has been counted as well.
    EXPECT_EQ(reader->position, 19u + 9 + 3);
    EXPECT_EQ(reader->time_us, 10u);
}

// Files as the writer of the game library writes them read back whole.
TEST(DemoReader, ReadsBackWhatTheDemoWriterWrote) {
    testing::TempFolder folder;
    const std::filesystem::path path = folder / "round.vdemo";
    Result<BufferedFileWriter> file = create_new_file(path);
    ASSERT_TRUE(file) << file.error();
    Result<DemoWriter> writer = create_demo_writer(std::move(*file), version_tag);
    ASSERT_TRUE(writer) << writer.error();

    std::vector<Snapshot> snapshots;
    ASSERT_TRUE(write_demo_record(*writer, DemoRecordKind::text, 0, bytes_of("map square")));
    UserCmd input;
    input.yaw = 45;
    input.forward = 127;
    ASSERT_TRUE(write_demo_record(*writer, DemoRecordKind::input, 0, input_payload({input})));
    // The writer takes times from the start of the demo, not deltas as the byte builder does.
    // Snapshot 600 falls at 2,400,000, the time of the closing text, so that last record has a
    // delta of 0.
    for (std::uint32_t seq = 1; seq <= 600; ++seq) {
        snapshots.push_back(numbered_snapshot(seq, static_cast<float>(seq)));
        ASSERT_TRUE(write_demo_snapshot(*writer, snapshots.back(), std::uint64_t{seq} * 4000));
    }
    ASSERT_TRUE(write_demo_record(*writer, DemoRecordKind::text, 2'400'000, bytes_of("print bye")));
    // The file is read only after the writer has been finished, since a buffered writer may still
    // hold the last bytes until then.
    ASSERT_TRUE(finish_demo_writer(std::move(*writer)));

    Result<DemoBytes> data = read_demo_bytes(path);
    ASSERT_TRUE(data) << data.error();
    Result<DemoReader> reader = read_demo_header(*data);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->version, version_tag);
    const ReadAll all = read_all(*reader);
    ASSERT_FALSE(all.error) << *all.error;
    // A text, an input, 600 snapshots and the closing text.
    ASSERT_EQ(all.records.size(), 603u);
    EXPECT_EQ(all.records[0], (DemoRecord{0, std::string("map square")}));
    EXPECT_EQ(all.records[1], (DemoRecord{0, input}));
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        // Snapshots start at record 2, behind the text and the input: index 0 is the snapshot at
        // 4000, index 599 the one at 2,400,000.
        EXPECT_EQ(all.records[2 + i], (DemoRecord{(i + 1) * 4000, decoded(snapshots[i])})) << i;
    }
    EXPECT_EQ(all.records.back(), (DemoRecord{2'400'000, std::string("print bye")}));
}

TEST(DemoBytes, MissingFileGivesTheSystemText) {
    testing::TempFolder folder;
    Result<DemoBytes> data = read_demo_bytes(folder / "none.vdemo");
    ASSERT_FALSE(data);
    // The system's own words for the failed open, without the path.
    EXPECT_EQ(data.error(), "No such file or directory");
}

}  // namespace
}  // namespace varlo
