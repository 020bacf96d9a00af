#pragma once

// Folders that appear whole: an install is filled in a folder of its own and
// then moved into place by one rename, so a reader sees the old folder or
// the new one, never a half. Errors are the system's texts.
// Entry points: create_unique_folder, move_folder_into_place, sync_folder,
// restrict_folder_to_owner.

#include <filesystem>
#include <string_view>

#include "platform/result.hpp"

namespace varlo {

// A new folder, mode 0700, under `parent` (which must exist), named `prefix`
// and six characters no other caller gets.
Result<std::filesystem::path> create_unique_folder(const std::filesystem::path& parent, std::string_view prefix);

enum class FolderMove { moved, exchanged };

// Puts the folder `from` at `to` in one step. When something is at `to`,
// the two change places atomically (`from` then holds what `to` held, for
// the caller to delete): files of the old folder that a program still runs
// from stay valid. Otherwise a plain rename, which refuses to replace a
// folder that appeared meanwhile (it is then exchanged instead). Both must
// lie on one file system.
Result<FolderMove> move_folder_into_place(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the folder's own entries (files created, renamed or deleted in it)
// reach the disk.
Status sync_folder(const std::filesystem::path& folder);

// Takes the group and other permission bits off a folder that this user
// owns (links followed); a folder of another user, or none, stays as it is.
Status restrict_folder_to_owner(const std::filesystem::path& folder);

}  // namespace varlo
