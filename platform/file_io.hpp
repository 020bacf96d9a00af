#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace varlo {

// The whole content of a regular file (links followed); the error is the
// system's text for the failure ("No such file or directory", "Is a
// directory", ...) or "not a regular file" for pipes and devices, which are
// refused so that a read never blocks.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces the file's content so that a crash at any moment leaves either the
// old file or the new one, never a part: the bytes go to a new file in the
// same folder, reach the disk, and that file is then renamed over the old one.
// The error is the system's text for the step that failed.
Status replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

}  // namespace varlo
