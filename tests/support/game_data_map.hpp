#pragma once

// The bytes of one map of the fetched free game data (see test_data.hpp),
// read straight from its pk3. Header-only, so the library of game files
// stays a dependency of the suites that use it and not of the support
// library.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/game_files.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::testing {

// None when the pk3 is missing or does not hold maps/<map_name>.bsp.
inline std::optional<std::vector<std::uint8_t>> game_data_map_bytes(std::string_view pk3_name,
                                                                    std::string_view map_name) {
    const std::optional<std::filesystem::path> pk3 = game_pk3(pk3_name);
    if (!pk3) return std::nullopt;
    std::optional<ArchiveSource> archive = open_archive_source(*pk3);
    if (!archive) return std::nullopt;
    GameFiles files;
    files.sources.emplace_back(std::move(*archive));
    return read_game_file(files, "maps/" + std::string(map_name) + ".bsp");
}

}  // namespace varlo::testing
