#pragma once

// The player's own choice of the classic game's folder, kept in the data
// folder's qlpath.txt for the next start: set_classic_folder checks and
// stores (or forgets) it, qlpath_command gives the console lines of the
// `qlpath` command. Entry points: set_classic_folder, qlpath_command.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varlo {

inline constexpr std::string_view qlpath_help =
    "quake live's folder (its maps, models and sounds): qlpath shows it, qlpath <folder> sets it (restart varlo), "
    "qlpath auto finds it itself";

// What set_classic_folder came to: the stored choice removed, the install
// folder stored, or a message for the console.
struct ClassicFolderForgotten {
    friend bool operator==(const ClassicFolderForgotten&, const ClassicFolderForgotten&) = default;
};
struct ClassicFolderStored {
    std::filesystem::path folder;
    friend bool operator==(const ClassicFolderStored&, const ClassicFolderStored&) = default;
};
struct ClassicFolderMessage {
    std::string text;
    friend bool operator==(const ClassicFolderMessage&, const ClassicFolderMessage&) = default;
};
using ClassicFolderChoice = std::variant<ClassicFolderForgotten, ClassicFolderStored, ClassicFolderMessage>;

// The argument is trimmed, then stripped of every leading and trailing '"'.
// Empty removes qlpath.txt; otherwise the folder must hold a baseq3 folder or
// be one (its parent is stored). The file is replaced whole, so a refused or
// failed choice leaves the earlier one as it was.
ClassicFolderChoice set_classic_folder(std::string_view argument);

// The `qlpath` command with its words joined by single spaces: the lines it
// prints.
std::vector<std::string> qlpath_command(std::string_view argument);

}  // namespace varlo
