/*
 * Takes a demo file apart into its header and records, and decodes snapshots as a separate, later
 * step. read_demo_file loads the whole file and walks one offset through it, checking each length
 * against the bytes left before copying, so a cut file gives none rather than a partial result.
 * Magic and format are handed back as found, for the caller to compare.
 */
#include "tests/support/demo_file_reader.hpp"

#include <cstddef>
#include <utility>

namespace varlo::test {

std::vector<std::string> ReadDemoFile::texts() const {
    std::vector<std::string> found;
    for (const ReadDemoRecord& record : records) {
        if (record.kind == 2) found.push_back(record.text());
    }
    return found;
}

std::optional<std::vector<Snapshot>> ReadDemoFile::snapshots() const {
    // Starts empty on each call, so decoding can be repeated; records must go through in file
    // order because a later one may be coded against an earlier one.
    SnapshotHistory history;
    std::vector<Snapshot> decoded;
    for (const ReadDemoRecord& record : records) {
        if (record.kind != 1) continue;
        std::optional<Snapshot> snapshot = read_snapshot(history, record.payload);
        if (!snapshot) return std::nullopt;
        decoded.push_back(std::move(*snapshot));
    }
    return decoded;
}

std::optional<ReadDemoFile> read_demo_file(const std::filesystem::path& path) {
    Result<std::string> content = read_whole_file(path);
    if (!content) return std::nullopt;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content->data()), content->size());
    // Magic 4, format 4 and version length 2 make 10 bytes, so the two reads below cannot run
    // short.
    if (bytes.size() < 10) return std::nullopt;
    ReadDemoFile file;
    file.magic.assign(bytes.begin(), bytes.begin() + 4);
    ByteReader reader(bytes.subspan(4));
    file.format = reader.u32().value();
    const std::uint16_t version_length = reader.u16().value();
    std::size_t at = 10;
    // The offset never passes the size, so this subtraction cannot wrap.
    if (bytes.size() - at < version_length) return std::nullopt;
    file.version.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + version_length));
    at += version_length;
    std::uint64_t time_us = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < demo_record_header_size) return std::nullopt;
        ByteReader head(bytes.subspan(at, demo_record_header_size));
        ReadDemoRecord record;
        record.kind = head.u8().value();
        // Steps of 0, 4000 and 4000 give times 0, 4000 and 8000; the sum is 64-bit because 32 bits
        // of microseconds end after about 71 minutes.
        time_us += head.u32().value();
        const std::uint32_t length = head.u32().value();
        at += demo_record_header_size;
        if (bytes.size() - at < length) return std::nullopt;
        record.time_us = time_us;
        record.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        file.records.push_back(std::move(record));
    }
    return file;
}

}  // namespace varlo::test
