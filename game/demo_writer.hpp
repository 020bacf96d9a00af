#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "game/wire.hpp"
#include "platform/buffered_file_writer.hpp"
#include "platform/result.hpp"

namespace varlo {

// Demo files: the header ("VDEM", format number, the recording build's
// version text), then records until the end of the file, each a kind byte,
// the microseconds since the previous record, the payload length and the
// payload.
enum class DemoRecordKind : std::uint8_t {
    snapshot = 1,  // a snapshot message as coded for the wire
    text = 2,      // one UTF-8 line without terminator
    input = 3,     // an input message as coded for the wire
};

inline constexpr std::uint32_t demo_format = 1;
inline constexpr std::size_t demo_record_header_size = 9;
// Readers stop at a longer payload, so none is ever written.
inline constexpr std::size_t max_demo_payload = 1048576;
// At least one full snapshot per this many microseconds lets a reader start
// anywhere.
inline constexpr std::uint64_t demo_full_snapshot_interval_us = 1000000;

struct DemoWriter {
    BufferedFileWriter out;
    std::optional<Snapshot> baseline;  // the snapshot last written, the base of the next one
    std::uint64_t last_time_us = 0;    // time of the latest record
    std::uint64_t last_full_us = 0;    // time of the latest full snapshot
};

// The nine bytes that open a record, appended to `out`: the kind, the time
// since `last_time_us` (0 for an earlier time, at most the u32 range) and the
// payload length. `last_time_us` moves on to the later of the two times. Every
// writer of records (files, the client's replay segments) goes through it.
void append_demo_record_head(std::vector<std::uint8_t>& out, std::uint64_t& last_time_us, std::uint8_t kind,
                             std::uint64_t time_us, std::size_t payload_size);

// The snapshot message a record stream writes next: in full when there is no
// baseline or a second has passed since the last full one (`last_full_us`
// then becomes `time_us`), else coded against the baseline. The snapshot
// becomes the baseline.
std::vector<std::uint8_t> next_demo_snapshot_payload(std::optional<Snapshot>& baseline, std::uint64_t& last_full_us,
                                                     const Snapshot& snapshot, std::uint64_t time_us);

// Writes the header; on failure the file is closed.
Result<DemoWriter> create_demo_writer(BufferedFileWriter out, std::string_view version_text);

// A record at that time; a time earlier than the latest record's counts as
// no time passed and never moves the file's clock back.
Status write_demo_record(DemoWriter& writer, std::uint8_t kind, std::uint64_t time_us,
                         std::span<const std::uint8_t> payload);

inline Status write_demo_record(DemoWriter& writer, DemoRecordKind kind, std::uint64_t time_us,
                                std::span<const std::uint8_t> payload) {
    return write_demo_record(writer, static_cast<std::uint8_t>(kind), time_us, payload);
}

// A snapshot record at that time: in full when there is no baseline yet or a
// second has passed since the last full one, else coded against the
// baseline; the snapshot becomes the baseline either way.
Status write_demo_snapshot(DemoWriter& writer, const Snapshot& snapshot, std::uint64_t time_us);

// Writes out the buffer and closes the file.
Status finish_demo_writer(DemoWriter writer);

}  // namespace varlo
