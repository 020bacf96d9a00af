#pragma once

// Finding the classic game's install folder for its maps and models:
// find_classic_folder (qlpath.txt first, then the user's Steam libraries) and
// the two readings it is built from. Reads files; never prints, never fails.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace varlo {

// The classic game folder (the one holding "baseq3") that a path designates:
// the path itself when it holds baseq3, or the parent of a path that is a
// baseq3 folder itself (any letter case).
std::optional<std::filesystem::path> classic_install_folder(const std::filesystem::path& path);

// The library folders that a Steam "libraryfolders.vdf" text names, in the
// text's order: the value of every line whose first quoted word is "path",
// with Steam's doubled backslashes undone.
std::vector<std::filesystem::path> steam_library_folders(std::string_view vdf_text);

// Where the classic game is installed when nobody moved it: its folder in
// the first Steam location find_classic_folder looks in (under
// $HOME/.local/share/Steam; "~" stands for an unset HOME).
std::filesystem::path default_classic_folder();

// Searches "qlpath.txt" in the data folder, then the Steam installations of
// the user. Never prints and never fails: a step that finds nothing passes to
// the next one.
std::optional<std::filesystem::path> find_classic_folder();

}  // namespace varlo
