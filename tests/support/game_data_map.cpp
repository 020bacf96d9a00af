/*
 * Opens pk3s of the free game data as sources of a GameFiles and lists or reads maps through the
 * game's own lookup. The single-pk3 functions use just that one source, so no other pk3 can supply
 * a map.
 */
#include "tests/support/game_data_map.hpp"

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>

#include "common/game_files.hpp"
#include "common/map_list.hpp"

namespace varlo::testing {

std::vector<std::string> game_data_map_names(std::string_view pk3_name) {
    const std::optional<std::filesystem::path> pk3 = game_pk3(pk3_name);
    if (!pk3) return {"(no game data)"};
    std::optional<ArchiveSource> archive = open_archive_source(*pk3);
    if (!archive) return {"(no game data)"};
    GameFiles files;
    files.sources.emplace_back(std::move(*archive));
    return list_maps(files);
}

std::string map_test_name(std::string_view map_name) {
    std::string name;
    // The cast keeps negative chars out of isalnum, where they are undefined. "pul1duel-oa"
    // becomes "pul1duel_oa"; names differing only in punctuation come out equal.
    for (const char c : map_name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::optional<std::vector<std::uint8_t>> game_data_map_bytes(std::string_view pk3_name, std::string_view map_name) {
    const std::optional<std::filesystem::path> pk3 = game_pk3(pk3_name);
    if (!pk3) return std::nullopt;
    std::optional<ArchiveSource> archive = open_archive_source(*pk3);
    if (!archive) return std::nullopt;
    GameFiles files;
    files.sources.emplace_back(std::move(*archive));
    // Takes the bare map name: "pul1duel-oa" is looked up as "maps/pul1duel-oa.bsp".
    return read_game_file(files, "maps/" + std::string(map_name) + ".bsp");
}

GameFiles free_game_files() {
    GameFiles files;
    for (const std::string_view name : {"pak6-patch088.pk3", "pak0.pk3"}) {
        const std::optional<std::filesystem::path> pk3 = game_pk3(name);
        // One missing pk3 empties the whole result, so callers never get half the data.
        if (!pk3) return {};
        std::optional<ArchiveSource> archive = open_archive_source(*pk3);
        if (!archive) return {};
        files.sources.emplace_back(std::move(*archive));
    }
    return files;
}

}  // namespace varlo::testing
