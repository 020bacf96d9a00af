#pragma once

// Reading a list of files whole, one after another, stopping at the first
// that cannot be read; the classic config import reads the classic game's
// config files through it before converting them.
// Entry points: ListedFiles, read_listed_file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varlo {

struct ListedFiles {
    std::vector<std::filesystem::path> paths;  // in the order they are read
    std::size_t position = 0;                  // the next path to read
};

// The bytes of the next file; none when the list is done or the file could
// not be read, which puts "can't read {path}: {reason}" into the caller's
// error slot and leaves the files after it unread.
std::optional<std::string> read_listed_file(ListedFiles& files, std::optional<std::string>& error);

}  // namespace varlo
