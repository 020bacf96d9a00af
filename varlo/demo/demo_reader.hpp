#pragma once

// Reading demo files back: the header check, then one record at a time with
// its running time, over the whole file held once in memory and shared by
// every reader of it (a seek starts a second reader without a copy). Also the
// rule that turns a typed demo name into a file, and the quiet header-only
// read of the demo list. Entry points: read_demo_header, read_demo_record,
// read_demo_bytes, read_demo_file_header, demo_path_for_name, demo_file_info,
// demo_path.
//
// Failure texts: "failed to fill whole buffer" (the data ends inside the
// header), "not a varlo demo", "demo format {}, this game reads {}", "broken
// demo header" (version text not UTF-8), "broken demo record" (a payload
// length over the limit), "broken snapshot in demo", "broken input in demo",
// "unknown demo record {}". A file cut short inside a record ends quietly.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/demo_writer.hpp"
#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "platform/result.hpp"

namespace varlo {

// A whole demo file, never changed once read.
using DemoBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A cursor over one demo held in memory.
struct DemoReader {
    std::string version;               // the version text of the program that wrote the demo
    SnapshotHistory snapshot_history;  // what later snapshot payloads are coded against
    DemoBytes data;
    std::uint64_t length = 0;    // bytes in data
    std::uint64_t position = 0;  // offset of the next unread byte
    std::uint64_t time_us = 0;   // the sum of the deltas of every record head read so far
};

// One decoded record: a snapshot, a server text (invalid UTF-8 replaced by
// U+FFFD) or the first command of an input message.
struct DemoRecord {
    std::uint64_t time_us = 0;  // the reader's running time, this record's delta included
    std::variant<Snapshot, std::string, UserCmd> content;

    friend bool operator==(const DemoRecord&, const DemoRecord&) = default;
};

// The reader positioned after the header; on an error the bytes are let go.
Result<DemoReader> read_demo_header(DemoBytes data);

// The next record, or none at the end of the data (and at every call after
// it). After an error the position has passed the record head, and the
// payload when it was whole; callers stop at the first error.
Result<std::optional<DemoRecord>> read_demo_record(DemoReader& reader);

// The whole file, shared; the error is the system's text.
Result<DemoBytes> read_demo_bytes(const std::filesystem::path& path);

// The version text of a demo file, read through an 8192-byte buffer with the
// header checks of read_demo_header; none for a file that cannot be opened
// or whose header fails. Reports nothing.
std::optional<std::string> read_demo_file_header(const std::filesystem::path& path);

// The file a typed demo name stands for: every trailing ".vdemo" removed; a
// name with '/' or '\' is a path (relative to the working folder unless
// absolute) with ".vdemo" added; else the file in the data folder's `demos`
// folder, or in `serverdemos` when only that one has it.
std::filesystem::path demo_path_for_name(std::string_view name);

// The version text of a named demo, or none.
std::optional<std::string> demo_file_info(std::string_view name);

// The data folder joined with the folder and the file name.
std::filesystem::path demo_path(std::string_view folder, std::string_view file);

// Every trailing ".vdemo" removed, so "x.vdemo.vdemo" names the demo "x".
std::string_view strip_demo_extension(std::string_view name);

}  // namespace varlo
