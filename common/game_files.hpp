#pragma once

// Game files by game path: build_game_files puts the data folder and the
// classic pk3 archives into one lookup order, read_game_file finds a file's
// content in it. Reads the disk and the archives; writes nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/zip_archive.hpp"

namespace varlo {

// A folder whose files are read straight from disk.
struct FolderSource {
    std::filesystem::path folder;
};

// One stored entry of a pk3 archive, as its name index keeps it.
struct ArchiveEntry {
    std::string name;  // the stored name, as UTF-8
    uint64_t index = 0;  // its place in the central directory
};

// An open pk3 archive with its entries by lower-cased name.
struct ArchiveSource {
    std::filesystem::path path;
    ZipArchive archive;
    std::unordered_map<std::string, ArchiveEntry> names;
};

using GameFileSource = std::variant<FolderSource, ArchiveSource>;

// The sources of game files in lookup order, fixed once built, and where a
// refused file is reported (the program's console; nowhere when unset).
struct GameFiles {
    std::vector<GameFileSource> sources;
    std::function<void(std::string line)> report;
};

// The most bytes one game file may hold, by its kind: a pk3 is outside
// input, and a few kilobytes of deflated zeros can declare gigabytes. Maps
// are the largest honest files; images, sounds and models come next; texts
// (configs, skins, shaders) are small.
inline constexpr uint64_t max_map_file_bytes = uint64_t{256} << 20;
inline constexpr uint64_t max_media_file_bytes = uint64_t{64} << 20;
inline constexpr uint64_t max_text_file_bytes = uint64_t{4} << 20;

// The limit for the game file at this lower-cased path, by its extension:
// "bsp" a map; "cfg", "skin", "shader", "txt" and "arena" a text; anything
// else the media limit.
uint64_t game_file_size_limit(std::string_view key);

// The line that reports a refused file: "{source}: {path} is too large
// ({size} bytes)".
std::string too_large_text(const std::filesystem::path& source, std::string_view path, uint64_t size);

// The next entry of a folder listing whose extension is "pk3" in any letter
// case; none at the end of the listing. Entries that fail to list are skipped.
std::optional<std::filesystem::path> next_pk3_file(std::filesystem::directory_iterator& listing);

// Whether a file name has the extension "pk3" in any letter case (".pk3" alone
// has no extension).
bool has_pk3_extension(std::string_view file_name);

// The data folder first, then the pk3 archives of classic/baseq3 in
// descending name order; archives that fail to open are left out.
GameFiles build_game_files(const std::filesystem::path& data_folder,
                           const std::optional<std::filesystem::path>& classic_folder);

// The archive source of one pk3 file, with its name index, or none when it
// cannot be opened as a zip archive.
std::optional<ArchiveSource> open_archive_source(const std::filesystem::path& path);

// The whole content of the game file, looked up by its lower-cased path in
// each source in turn; a backslash separates folders as a slash does. An
// archive that lists the file but fails to give it ends the lookup with none.
// A file larger than its kind's limit is never read: the refusal is reported
// through files.report, and a folder's refused copy passes to the next
// source as any failed folder read does.
std::optional<std::vector<uint8_t>> read_game_file(GameFiles& files, std::string_view path);

}  // namespace varlo
