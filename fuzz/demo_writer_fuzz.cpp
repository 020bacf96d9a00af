// Demo files: records and snapshots written from fuzzed operations, then the
// finished file read back by its framing. The header and every record must
// be whole, the records must be the ones written, their times counted from
// the latest time before them (never back), and every snapshot must decode, against the one before it, to
// the snapshot that was written.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "common/byte_coding.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzzed_snapshot.hpp"
#include "fuzz/scratch_folder.hpp"
#include "game/demo_writer.hpp"
#include "platform/file_io.hpp"

using namespace varlo;

namespace {

struct WrittenRecord {
    uint8_t kind = 0;
    uint64_t time_us = 0;
    std::vector<uint8_t> payload;  // for a snapshot: its full coding
    bool snapshot = false;         // written by write_demo_snapshot, not as raw bytes of kind 1
};

// The full coding of the snapshot as a reader sees it: values the wire
// cannot carry (an accuracy over 100, a slot of 255) come out as it reads them.
std::vector<uint8_t> full_coding(const Snapshot& snapshot) {
    SnapshotHistory fresh;
    std::optional<Snapshot> decoded = read_snapshot(fresh, write_snapshot(snapshot, nullptr));
    if (!decoded) fuzz::broken("a full snapshot that does not decode");
    return write_snapshot(*decoded, nullptr);
}

void check_file(std::span<const uint8_t> file, std::string_view version, const std::vector<WrittenRecord>& records) {
    fuzz::check(file.size() >= 10 + version.size(), "a demo shorter than its header");
    fuzz::check(std::equal(file.begin(), file.begin() + 4, "VDEM"), "a demo without its magic");
    fuzz::check(read_u32_le(file, 4) == demo_format, "a demo of another format");
    fuzz::check(read_u16_le(file, 8) == version.size(), "a version text of the wrong length");
    fuzz::check(fuzz::text_of(file.subspan(10, version.size())) == version, "a version text changed");
    std::size_t at = 10 + version.size();
    uint64_t latest = 0;  // the writer's clock: the latest record time so far
    SnapshotHistory history;
    for (const WrittenRecord& record : records) {
        fuzz::check(file.size() - at >= demo_record_header_size, "a record header cut short");
        fuzz::check(file[at] == record.kind, "a record of another kind");
        const uint32_t delta = read_u32_le(file, at + 1);
        const uint32_t length = read_u32_le(file, at + 5);
        at += demo_record_header_size;
        fuzz::check(length <= max_demo_payload && length <= file.size() - at, "a payload past the end");
        const std::span<const uint8_t> payload = file.subspan(at, length);
        at += length;
        const uint64_t now_latest = std::max(latest, record.time_us);
        fuzz::check(delta == std::min<uint64_t>(now_latest - latest, UINT32_MAX), "a record time moved wrongly");
        latest = now_latest;
        if (record.snapshot) {
            std::optional<Snapshot> decoded = read_snapshot(history, payload);
            fuzz::check(decoded.has_value(), "a demo snapshot that does not decode");
            fuzz::check(write_snapshot(*decoded, nullptr) == record.payload, "a demo snapshot that decodes otherwise");
        } else {
            fuzz::check(std::ranges::equal(payload, record.payload), "a record payload changed");
        }
    }
    fuzz::check(at == file.size(), "bytes after the last record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::string version = input.sized_text();
    const std::filesystem::path path = fuzz::scratch_folder() / "fuzz.demo";
    std::filesystem::remove(path);
    Result<BufferedFileWriter> file = create_new_file(path);
    if (!file) fuzz::broken("creating the demo file");
    Result<DemoWriter> writer = create_demo_writer(std::move(*file), version);
    if (!writer) fuzz::broken("writing the demo header");

    std::vector<WrittenRecord> records;
    uint64_t time_us = 0;
    uint32_t seq = 0;
    while (!input.empty()) {
        const uint8_t op = input.u8();
        // Mostly forward, sometimes back, now and then a long jump.
        const uint32_t step = input.u32();
        time_us = (op & 0x10) ? time_us - std::min<uint64_t>(time_us, step % 100000)
                  : (op & 0x20) ? time_us + step * uint64_t{1000}
                                : time_us + step % 200000;
        if ((op & 3) == 0) {
            seq += 1u + input.u8() % 3u;
            const Snapshot snapshot = fuzz::fuzzed_snapshot(input, seq);
            if (!write_demo_snapshot(*writer, snapshot, time_us)) fuzz::broken("writing a snapshot");
            records.push_back({static_cast<uint8_t>(DemoRecordKind::snapshot), time_us, full_coding(snapshot), true});
        } else {
            const uint8_t kind = (op & 3) == 1 ? static_cast<uint8_t>(DemoRecordKind::text)
                                 : (op & 3) == 2 ? static_cast<uint8_t>(DemoRecordKind::input)
                                                 : input.u8();
            // A payload now and then larger than the writer's whole buffer.
            std::vector<uint8_t> payload = input.sized_vector(true);
            if (op & 0x40) payload.resize(payload.size() + BufferedFileWriter::buffer_size, 0xAB);
            if (!write_demo_record(*writer, kind, time_us, payload)) fuzz::broken("writing a record");
            records.push_back({kind, time_us, std::move(payload), false});
        }
    }
    if (!finish_demo_writer(std::move(*writer))) fuzz::broken("finishing the demo");
    Result<std::string> bytes = read_whole_file(path);
    if (!bytes) fuzz::broken("reading the demo back");
    check_file(fuzz::bytes_of(*bytes), version, records);
    return 0;
}
