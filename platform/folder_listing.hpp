#pragma once

// Listing a folder without letting one bad entry end the listing: an entry
// whose status cannot be read (a link loop, a dangling link, a file removed
// while the folder is read) is left out and the others still come.
// Entry points: readable_entries, status_readable.

#include <filesystem>
#include <vector>

namespace varlo {

// Whether the entry's status, links followed, can be read.
bool status_readable(const std::filesystem::directory_entry& entry);

// The entries of `folder` whose status can be read, in the order the system
// gives them; none when the folder cannot be opened, and what was read so far
// when reading it fails part way.
std::vector<std::filesystem::directory_entry> readable_entries(const std::filesystem::path& folder);

}  // namespace varlo
