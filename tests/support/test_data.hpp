#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The free game data that scripts/test fetches (Debian's openarena-data and
// openarena-088-data, unpacked with dpkg-deb) into a cache folder outside the
// tree, named by the environment variable VARLO_TEST_DATA (CTest sets it).
// Tests that need it skip when it is missing:
//
//     auto pak0 = varlo::testing::game_pk3("pak0.pk3");
//     if (!pak0) GTEST_SKIP() << varlo::testing::missing_game_data("pak0.pk3");
namespace varlo::testing {

// The cache folder, when VARLO_TEST_DATA names an existing folder.
std::optional<std::filesystem::path> test_data_folder();

// A pk3 of the fetched data ("pak0.pk3", "pak6-patch088.pk3"), when present.
std::optional<std::filesystem::path> game_pk3(std::string_view name);

// The skip message for a missing pk3: which file, where it was looked for,
// and how to fetch it.
std::string missing_game_data(std::string_view name);

// Makes `folder` a classic game folder: creates folder/baseq3 holding a
// symbolic link to each of the given pk3s. Returns `folder`.
std::filesystem::path make_classic_folder(const std::filesystem::path& folder,
                                          const std::vector<std::filesystem::path>& pk3s);

}  // namespace varlo::testing
