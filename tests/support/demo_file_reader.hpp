#pragma once

// Reads a demo file back record by record, the way a demo player walks it:
// the header, then each record's kind, time step, length and payload, until
// the end of the file. Snapshot payloads decode against the snapshots read
// before them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_coding.hpp"
#include "game/demo_writer.hpp"
#include "game/wire.hpp"
#include "platform/file_io.hpp"

namespace varlo::test {

struct ReadDemoRecord {
    std::uint8_t kind = 0;
    std::uint64_t time_us = 0;  // the steps summed from the start of the file
    std::vector<std::uint8_t> payload;

    std::string text() const { return {payload.begin(), payload.end()}; }
    // Byte 5 of a snapshot message says whether it was coded against a base.
    bool full_snapshot() const { return kind == 1 && payload.size() > 5 && payload[5] == 0; }
};

struct ReadDemoFile {
    std::string magic;
    std::uint32_t format = 0;
    std::string version;
    std::vector<ReadDemoRecord> records;

    std::vector<std::string> texts() const;

    // Every snapshot record decoded in file order; none when one fails.
    std::optional<std::vector<Snapshot>> snapshots() const;
};

// None when the file cannot be read, its header is cut short, or a record
// does not fit in what is left of the file.
std::optional<ReadDemoFile> read_demo_file(const std::filesystem::path& path);

}  // namespace varlo::test
