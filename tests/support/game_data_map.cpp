#include "tests/support/game_data_map.hpp"

#include <filesystem>
#include <string>
#include <utility>

#include "common/game_files.hpp"

namespace varlo::testing {

std::optional<std::vector<std::uint8_t>> game_data_map_bytes(std::string_view pk3_name, std::string_view map_name) {
    const std::optional<std::filesystem::path> pk3 = game_pk3(pk3_name);
    if (!pk3) return std::nullopt;
    std::optional<ArchiveSource> archive = open_archive_source(*pk3);
    if (!archive) return std::nullopt;
    GameFiles files;
    files.sources.emplace_back(std::move(*archive));
    return read_game_file(files, "maps/" + std::string(map_name) + ".bsp");
}

}  // namespace varlo::testing
