#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace varlo {

// The whole content of a regular file (links followed), or none when it is
// missing, unreadable or not a regular file. Devices and pipes are refused
// so that a read never blocks.
std::optional<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace varlo
