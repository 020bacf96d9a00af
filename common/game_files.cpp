#include "common/game_files.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "common/cp437.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_listing.hpp"
#include "common/game_path.hpp"
#include "common/text.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

std::string entry_name_as_utf8(const std::string& stored) {
    return is_valid_utf8(stored) ? stored : cp437_to_utf8(stored);
}

std::vector<fs::path> pk3_files_in(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) return found;
    while (std::optional<fs::path> path = next_pk3_file(listing)) found.push_back(std::move(*path));
    return found;
}

// Present: the file's bytes, or none when the source has the file but fails
// to give it. Absent: the source does not have the file.
using SourceAnswer = std::optional<std::optional<std::vector<uint8_t>>>;

std::optional<std::vector<uint8_t>> read_file_bytes(const fs::path& path) {
    Result<std::vector<uint8_t>> bytes = read_whole_file_bytes(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

void report_refusal(const GameFiles& files, const fs::path& source, std::string_view key, uint64_t size) {
    if (files.report) files.report(too_large_text(source, key, size));
}

// The file's bytes unless it is larger than the key's limit (reported, and
// `refused` set).
std::optional<std::vector<uint8_t>> read_bounded(const GameFiles& files, const FolderSource& source,
                                                 const fs::path& path, const std::string& key, bool& refused) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error) return std::nullopt;
    if (size > game_file_size_limit(key)) {
        report_refusal(files, source.folder, key, size);
        refused = true;
        return std::nullopt;
    }
    return read_file_bytes(path);
}

SourceAnswer read_from(const GameFiles& files, FolderSource& source, const std::string& key) {
    bool refused = false;
    if (std::optional<std::vector<uint8_t>> bytes = read_bounded(files, source, source.folder / key, key, refused)) {
        return bytes;
    }
    if (refused) return std::nullopt;
    std::optional<fs::path> path = find_ignoring_case(source.folder, key);
    if (!path) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = read_bounded(files, source, *path, key, refused);
    if (!bytes) return std::nullopt;
    return bytes;
}

SourceAnswer read_from(const GameFiles& files, ArchiveSource& source, const std::string& key) {
    auto entry = source.names.find(key);
    if (entry == source.names.end()) return std::nullopt;
    const std::optional<ZipArchive::EntryFacts> facts = source.archive.entry_facts(entry->second.index);
    if (!facts) return std::optional<std::vector<uint8_t>>{};
    if (facts->size > game_file_size_limit(key)) {
        report_refusal(files, source.path, entry->second.name, facts->size);
        return std::optional<std::vector<uint8_t>>{};
    }
    Result<std::vector<uint8_t>> bytes = source.archive.read_entry(entry->second.index);
    if (!bytes) return std::optional<std::vector<uint8_t>>{};
    return std::optional<std::vector<uint8_t>>{std::move(*bytes)};
}

}  // namespace

uint64_t game_file_size_limit(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    const std::string_view file_name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const std::size_t dot = file_name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : file_name.substr(dot + 1);
    if (extension == "bsp") return max_map_file_bytes;
    for (std::string_view text : {"cfg", "skin", "shader", "txt", "arena"}) {
        if (extension == text) return max_text_file_bytes;
    }
    return max_media_file_bytes;
}

std::string too_large_text(const fs::path& source, std::string_view path, uint64_t size) {
    return fmt::format("{}: {} is too large ({} bytes)", source.string(), path, size);
}

bool has_pk3_extension(std::string_view file_name) {
    if (file_name == "..") return false;
    std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view extension = file_name.substr(dot + 1);
    return extension.size() == 3 && ascii_lower(extension) == "pk3";
}

std::optional<fs::path> next_pk3_file(fs::directory_iterator& listing) {
    std::error_code error;
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) return std::nullopt;
        fs::path path = listing->path();
        if (has_pk3_extension(path.filename().native()) && status_readable(*listing)) {
            listing.increment(error);
            return path;
        }
    }
    return std::nullopt;
}

std::optional<ArchiveSource> open_archive_source(const fs::path& path) {
    Result<ZipArchive> archive = ZipArchive::open(path);
    if (!archive) return std::nullopt;
    ArchiveSource source{path, std::move(*archive), {}};
    uint64_t count = source.archive.entry_count();
    for (uint64_t index = 0; index < count; ++index) {
        std::optional<std::string> stored = source.archive.stored_name(index);
        if (!stored) continue;
        std::string name = entry_name_as_utf8(*stored);
        std::string key = ascii_lower(name);
        // A later entry under the same key replaces the earlier one.
        source.names.insert_or_assign(std::move(key), ArchiveEntry{std::move(name), index});
    }
    return source;
}

GameFiles build_game_files(const fs::path& data_folder, const std::optional<fs::path>& classic_folder) {
    GameFiles files;
    files.sources.emplace_back(FolderSource{data_folder});
    if (!classic_folder) return files;
    std::vector<fs::path> archives = pk3_files_in(*classic_folder / "baseq3");
    // Byte order puts upper case first; the name sorting last is used first.
    std::sort(archives.begin(), archives.end());
    std::reverse(archives.begin(), archives.end());
    for (const fs::path& path : archives) {
        if (std::optional<ArchiveSource> source = open_archive_source(path)) files.sources.emplace_back(std::move(*source));
    }
    return files;
}

std::optional<std::vector<uint8_t>> read_game_file(GameFiles& files, std::string_view path) {
    std::string key = ascii_lower(path);
    if (!game_path_stays_inside(key)) return std::nullopt;
    // Paths typed on other systems separate folders with a backslash; the
    // sources all separate them with a slash.
    std::ranges::replace(key, '\\', '/');
    for (GameFileSource& source : files.sources) {
        SourceAnswer answer = std::visit([&](auto& s) { return read_from(files, s, key); }, source);
        if (answer) return std::move(*answer);
    }
    return std::nullopt;
}

}  // namespace varlo
