/*
 * Converts a list of file names and SHA-256 digests to and from its line-based text, and looks up
 * digests in it. read_install_record loads the text and hands it to parse_install_record, which
 * accepts the form that install_record_text writes. Names are written without escaping, so whoever
 * fills a record must keep line breaks out of them.
 */
#include "varlo-launcher/versions/install_record.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/file_io.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"

namespace varlo {

namespace {

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    // Upper-case digits are refused, and one such digit makes parse_line reject the whole line.
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

std::optional<RecordedFile> parse_line(std::string_view line) {
    constexpr std::size_t digits = 64;
    // The size is tested first so that the fixed offsets stay in range. It also demands a name: 66
    // bytes are too few, 67 are enough.
    if (line.size() <= digits + 2 || line.substr(digits, 2) != "  ") return std::nullopt;
    RecordedFile file;
    for (std::size_t i = 0; i < file.digest.size(); ++i) {
        const std::optional<std::uint8_t> high = hex_digit(line[2 * i]);
        const std::optional<std::uint8_t> low = hex_digit(line[2 * i + 1]);
        if (!high || !low) return std::nullopt;
        // The digits "a7" give 10 << 4 | 7 = 167.
        file.digest[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    file.name = std::string(line.substr(digits + 2));
    return file;
}

}  // namespace

std::string install_record_text(const InstallRecord& record) {
    std::string text;
    for (const RecordedFile& file : record) text += fmt::format("{}  {}\n", sha256_hex(file.digest), file.name);
    return text;
}

InstallRecord parse_install_record(std::string_view text) {
    InstallRecord record;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (std::optional<RecordedFile> file = parse_line(line)) record.push_back(std::move(*file));
        // A last line without a newline is still parsed; removing all that is left then ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return record;
}

Result<InstallRecord> read_install_record(const std::filesystem::path& version_folder) {
    Result<std::string> text = read_whole_file(version_folder / launcher_names::install_record);
    if (!text) return failure(text.error());
    return parse_install_record(*text);
}

std::optional<Sha256> recorded_digest(const InstallRecord& record, std::string_view name) {
    const auto found = std::ranges::find(record.rbegin(), record.rend(), name, &RecordedFile::name);
    if (found == record.rend()) return std::nullopt;
    return found->digest;
}

}  // namespace varlo
