/*
 * Opens demo files and reads them record by record from bytes held in memory. read_demo_bytes
 * loads a file, read_demo_header checks its start and makes a DemoReader, and repeated calls of
 * read_demo_record then move that reader's position and time forward. read_demo_file_header reads
 * just enough of a file to learn its version, using the same header checks. The path functions
 * turn a demo name into the file to open.
 */
#include "varlo/demo/demo_reader.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/byte_coding.hpp"
#include "common/data_folder.hpp"
#include "common/text.hpp"
#include "platform/file_io.hpp"

namespace varlo {

namespace {

constexpr std::array<std::uint8_t, 4> demo_magic{'V', 'D', 'E', 'M'};
constexpr std::size_t fixed_header_size = 10;  // magic, format, version length
constexpr std::string_view demo_extension = ".vdemo";
constexpr std::size_t header_read_buffer_size = 8192;

constexpr const char* cut_short = "failed to fill whole buffer";

struct HeaderFields {
    std::string version;
    std::size_t end = 0;  // offset of the first record
};

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The header steps in their order, each against the bytes that remain.
Result<HeaderFields> check_header(std::span<const std::uint8_t> bytes) {
    // The lengths are tested in stages, so a short file with the wrong magic is called no demo
    // rather than a cut one. The reads at offsets 4 and 8 rely on these tests.
    if (bytes.size() < 4) return failure(cut_short);
    if (!std::equal(demo_magic.begin(), demo_magic.end(), bytes.begin())) return failure("not a varlo demo");
    if (bytes.size() < 8) return failure(cut_short);
    const std::uint32_t format = read_u32_le(bytes, 4);
    if (format != demo_format) return failure(fmt::format("demo format {}, this game reads {}", format, demo_format));
    if (bytes.size() < fixed_header_size) return failure(cut_short);
    const std::size_t version_length = read_u16_le(bytes, 8);
    // The subtraction can't go below zero after the test above. A version length of 5 needs 15
    // bytes in all, and the first record then starts at offset 15.
    if (bytes.size() - fixed_header_size < version_length) return failure(cut_short);
    const std::string_view version = as_text(bytes.subspan(fixed_header_size, version_length));
    if (!is_valid_utf8(version)) return failure("broken demo header");
    return HeaderFields{std::string(version), fixed_header_size + version_length};
}

Result<DemoRecord> decode_record(DemoReader& reader, std::uint8_t kind, std::span<const std::uint8_t> payload) {
    DemoRecord record{.time_us = reader.time_us, .content = std::string()};
    switch (kind) {
        case static_cast<std::uint8_t>(DemoRecordKind::snapshot): {
            std::optional<Snapshot> snapshot = read_snapshot(reader.snapshot_history, payload);
            if (!snapshot) return failure("broken snapshot in demo");
            record.content = std::move(*snapshot);
            return record;
        }
        case static_cast<std::uint8_t>(DemoRecordKind::text):
            record.content = utf8_lossy(as_text(payload));
            return record;
        case static_cast<std::uint8_t>(DemoRecordKind::input): {
            // The wire reader checks the tag, the count limit and that every
            // command is present; a demo's input also holds at least one.
            std::optional<InputMessage> message = read_input_message(payload);
            if (!message || message->commands.empty()) return failure("broken input in demo");
            // An input message can carry several commands; the record keeps just the first.
            record.content = message->commands.front().cmd;
            return record;
        }
        default:
            return failure(fmt::format("unknown demo record {}", kind));
    }
}

}  // namespace

Result<DemoReader> read_demo_header(DemoBytes data) {
    // data must not be null. The span stays good after the move further down, since the vector it
    // looks at belongs to the shared pointer and isn't moved itself.
    const std::span<const std::uint8_t> bytes = *data;
    Result<HeaderFields> header = check_header(bytes);
    if (!header) return failure(header.error());
    DemoReader reader;
    reader.version = std::move(header->version);
    reader.length = bytes.size();
    reader.position = header->end;
    reader.data = std::move(data);
    return reader;
}

// Gives a record, nothing at the end of the data, or a failure for content that breaks the format.
// Reaching the end sets position to length, so later calls give nothing again.
Result<std::optional<DemoRecord>> read_demo_record(DemoReader& reader) {
    // A reader made without bytes (a playback not opened from a file) is at
    // its end.
    if (!reader.data) return std::nullopt;
    const std::span<const std::uint8_t> bytes = *reader.data;
    const std::uint64_t remaining = reader.length - reader.position;
    if (remaining < demo_record_header_size) {
        reader.position = reader.length;
        return std::nullopt;
    }
    const std::size_t at = static_cast<std::size_t>(reader.position);
    const std::uint8_t kind = bytes[at];
    const std::uint32_t delta = read_u32_le(bytes, at + 1);
    const std::uint32_t payload_length = read_u32_le(bytes, at + 5);
    reader.position += demo_record_header_size;
    // Records store the time since the record before: from 0, deltas of 16,000 and 17,000 put the
    // second record at 33,000 us.
    reader.time_us += delta;

    // Checked before anything is taken for the payload.
    if (payload_length > max_demo_payload) return failure("broken demo record");
    // A payload that stops short at the end of the data ends the demo without a failure. The
    // length limit is tested first, so an oversized length is a failure even there.
    if (reader.length - reader.position < payload_length) {
        reader.position = reader.length;
        return std::nullopt;
    }
    const std::span<const std::uint8_t> payload =
        bytes.subspan(static_cast<std::size_t>(reader.position), payload_length);
    reader.position += payload_length;

    Result<DemoRecord> record = decode_record(reader, kind, payload);
    if (!record) return failure(record.error());
    return std::optional<DemoRecord>(std::move(*record));
}

Result<DemoBytes> read_demo_bytes(const std::filesystem::path& path) {
    Result<std::string> content = read_whole_file(path);
    if (!content) return failure(content.error());
    return std::make_shared<const std::vector<std::uint8_t>>(content->begin(), content->end());
}

std::optional<std::string> read_demo_file_header(const std::filesystem::path& path) {
    // A pipe or device in a demo folder would block the read.
    std::error_code kind_error;
    if (!std::filesystem::is_regular_file(path, kind_error)) return std::nullopt;
    std::array<char, header_read_buffer_size> buffer{};
    std::ifstream file;
    // The buffer has to be set before open to take effect with common standard libraries, and it
    // is declared before the stream so that it outlives it.
    file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    file.open(path, std::ios::binary);
    if (!file) return std::nullopt;

    // The fixed part first, then as much of the version text as it promises;
    // the checks then run over exactly what was read.
    std::vector<std::uint8_t> head(fixed_header_size);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Cut to what was read, so check_header meets a short file at its true size: 7 bytes fail the
    // length test after the magic.
    head.resize(static_cast<std::size_t>(file.gcount()));
    if (head.size() == fixed_header_size) {
        const std::size_t version_length = read_u16_le(head, 8);
        // The length is a 16-bit number, so this grows to at most 65,545 bytes.
        head.resize(fixed_header_size + version_length);
        file.read(reinterpret_cast<char*>(head.data() + fixed_header_size),
                  static_cast<std::streamsize>(version_length));
        head.resize(fixed_header_size + static_cast<std::size_t>(file.gcount()));
    }
    Result<HeaderFields> header = check_header(head);
    if (!header) return std::nullopt;
    return std::move(header->version);
}

// Strips repeated extensions too, so "a.vdemo.vdemo" gives "a" and the caller can append exactly
// one.
std::string_view strip_demo_extension(std::string_view name) {
    while (name.ends_with(demo_extension)) name.remove_suffix(demo_extension.size());
    return name;
}

std::filesystem::path demo_path_for_name(std::string_view name) {
    const std::string stem(strip_demo_extension(name));
    const std::string file_name = stem + std::string(demo_extension);
    // A name with a slash or backslash is used as a path of its own, and the two folders aren't
    // searched.
    if (stem.find_first_of("/\\") != std::string::npos) return std::filesystem::path(file_name);

    std::filesystem::path in_demos = demo_path("demos", file_name);
    std::error_code error;
    if (std::filesystem::exists(in_demos, error)) return in_demos;
    std::filesystem::path in_server_demos = demo_path("serverdemos", file_name);
    if (std::filesystem::exists(in_server_demos, error)) return in_server_demos;
    // With the file in neither folder the path in demos is returned, so callers must expect it not
    // to exist.
    return in_demos;
}

std::optional<std::string> demo_file_info(std::string_view name) {
    return read_demo_file_header(demo_path_for_name(name));
}

std::filesystem::path demo_path(std::string_view folder, std::string_view file) {
    // An empty file name gives the folder path itself, ending in a separator.
    return data_folder() / folder / file;
}

}  // namespace varlo
