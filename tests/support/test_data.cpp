#include "tests/support/test_data.hpp"

#include <cstdlib>
#include <system_error>

namespace varlo::testing {
namespace {

constexpr std::string_view pk3_folder = "usr/share/games/openarena/baseoa";

}  // namespace

std::optional<std::filesystem::path> test_data_folder() {
    const char* value = std::getenv("VARLO_TEST_DATA");
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_directory(value, error)) return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> game_pk3(std::string_view name) {
    std::optional<std::filesystem::path> folder = test_data_folder();
    if (!folder) return std::nullopt;
    std::filesystem::path path = *folder / pk3_folder / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

std::string missing_game_data(std::string_view name) {
    const char* value = std::getenv("VARLO_TEST_DATA");
    std::string where = value == nullptr ? std::string("VARLO_TEST_DATA is not set")
                                         : "looked in " + (std::filesystem::path(value) / pk3_folder).string();
    return "game data " + std::string(name) + " is missing (" + where + "); scripts/test fetches it";
}

std::filesystem::path make_classic_folder(const std::filesystem::path& folder,
                                          const std::vector<std::filesystem::path>& pk3s) {
    std::filesystem::create_directories(folder / "baseq3");
    for (const std::filesystem::path& pk3 : pk3s) {
        std::filesystem::create_symlink(pk3, folder / "baseq3" / pk3.filename());
    }
    return folder;
}

}  // namespace varlo::testing
