#pragma once

// The bytes of a real duel map from the fetched free game data (see
// tests/support/test_data.hpp), read once per benchmark program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "common/game_files.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::bench {

inline constexpr const char* duel_map_pk3 = "pak6-patch088.pk3";
inline constexpr const char* duel_map_name = "pul1duel-oa";

// None when the data is missing; benchmarks then skip with
// testing::missing_game_data(duel_map_pk3).
inline const std::optional<std::vector<std::uint8_t>>& duel_map_bytes() {
    static const std::optional<std::vector<std::uint8_t>> bytes = []() -> std::optional<std::vector<std::uint8_t>> {
        const std::optional<std::filesystem::path> pk3 = testing::game_pk3(duel_map_pk3);
        if (!pk3) return std::nullopt;
        std::optional<ArchiveSource> archive = open_archive_source(*pk3);
        if (!archive) return std::nullopt;
        GameFiles files;
        files.sources.emplace_back(std::move(*archive));
        return read_game_file(files, "maps/pul1duel-oa.bsp");
    }();
    return bytes;
}

}  // namespace varlo::bench
