/*
 * Finds the finished installs by scanning the versions folder. installed_versions passes each
 * entry through version_has_game, which looks for the needed files, and sorts the names that
 * remain. The two path functions only join names: they neither touch the disk nor check the
 * version, so they also serve for folders that do not exist yet.
 */
#include "varlo-launcher/versions/installed_versions.hpp"

#include <algorithm>
#include <system_error>

#include "common/text.hpp"
#include "platform/folder_listing.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"
#include "varlo-launcher/versions/version_order.hpp"

namespace varlo {

namespace {

bool is_regular_file_followed(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code form does not throw for a missing or unreadable path; any error counts as no
    // such file.
    return std::filesystem::is_regular_file(std::filesystem::status(path, error)) && !error;
}

}  // namespace

std::filesystem::path versions_folder(const std::filesystem::path& launcher_folder) {
    return launcher_folder / launcher_names::versions_folder;
}

std::filesystem::path version_folder(const std::filesystem::path& launcher_folder, std::string_view version) {
    return versions_folder(launcher_folder) / version;
}

std::optional<std::string> version_has_game(const std::filesystem::directory_entry& entry) {
    if (!is_regular_file_followed(entry.path() / launcher_names::client)) return std::nullopt;
    if (!is_regular_file_followed(entry.path() / launcher_names::install_record)) return std::nullopt;
    std::string name = entry.path().filename().string();
    if (!is_valid_utf8(name)) return std::nullopt;
    return name;
}

std::vector<std::string> installed_versions(const std::filesystem::path& launcher_folder) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : readable_entries(versions_folder(launcher_folder))) {
        if (std::optional<std::string> name = version_has_game(entry)) names.push_back(std::move(*name));
    }
    // Stability matters because different names can be equally new: "1.2" and "v1.2" both reduce
    // to 1, 2.
    std::ranges::stable_sort(names, [](const std::string& a, const std::string& b) { return version_is_newer(a, b); });
    return names;
}

}  // namespace varlo
