#pragma once

// Game paths that outside text names (maps, configs, pk3 entries): whether one
// stays inside its source, and finding it on disk whatever the letter case.

#include <filesystem>
#include <optional>
#include <string_view>

namespace varlo {

// Whether a game file path stays inside the source it is looked up in: it is
// relative (no leading slash or backslash, no drive letter), has no ".."
// component (backslashes count as separators too) and holds no NUL byte.
bool game_path_stays_inside(std::string_view path);

// The file or folder below `folder` that the relative path names when every
// component is compared ignoring ASCII letter case, as players expect from a
// case-insensitive file system. Where several entries match a component, the
// one spelled as written is tried first, then the others in byte order, until
// the whole path is found. None when no spelling of it exists.
std::optional<std::filesystem::path> find_ignoring_case(const std::filesystem::path& folder,
                                                        std::string_view relative);

}  // namespace varlo
