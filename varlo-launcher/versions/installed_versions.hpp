#pragma once

// The versions installed in the launcher folder, read from its `versions`
// folder at each call. A sub-folder counts once its install finished: its
// `varlo` is a regular file (links followed) and it holds the install
// record, which an install writes last, just before the one rename that
// moves the finished folder in. Names that are not UTF-8 are passed over.
// Entry points: installed_versions, version_has_game, versions_folder,
// version_folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo {

std::filesystem::path versions_folder(const std::filesystem::path& launcher_folder);
std::filesystem::path version_folder(const std::filesystem::path& launcher_folder, std::string_view version);

// The entry's name when it is a finished install.
std::optional<std::string> version_has_game(const std::filesystem::directory_entry& entry);

// Newest first by version_is_newer; equally new names keep the listing's
// order. A missing or unreadable versions folder gives none; a listing that
// fails part way gives what it read.
std::vector<std::string> installed_versions(const std::filesystem::path& launcher_folder);

}  // namespace varlo
