#pragma once

// A folder's entries as the folder itself stores them, for listings that
// must never follow a symbolic link: each name exactly as its bytes are
// (possibly not UTF-8), with what the entry is when its own status is read
// without following links. The library's walks use it, so a link to a
// folder can never make a walk loop or leave the player's folders.
// Entry points: FolderEntryKind, FolderEntry, unfollowed_folder_entries.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varlo {

enum class FolderEntryKind : std::uint8_t { folder, link, other };

struct FolderEntry {
    std::string name;  // the stored bytes
    FolderEntryKind kind = FolderEntryKind::other;
};

// The entries of `folder` other than "." and "..", in the order the system
// lists them, each told apart by the type the listing gives or, where the
// file system gives none, by its status read without following links; an
// entry whose status cannot be read is left out, and a folder that cannot
// be opened gives none.
std::vector<FolderEntry> unfollowed_folder_entries(const std::filesystem::path& folder);

}  // namespace varlo
