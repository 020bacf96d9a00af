#pragma once

// How version names compare, and which names from outside may become
// folder names. A name's version numbers are its runs of ASCII digits read
// as unsigned 64-bit numbers (a run too large for 64 bits is left out);
// names compare by those lists, element by element, a longer list winning a
// tie. Nothing is cached: each comparison reads both names again.
// Entry points: version_numbers, version_is_newer, is_valid_version_name,
// name_in_list. Pure.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varlo {

std::vector<std::uint64_t> version_numbers(std::string_view name);

// Strictly newer: equally new names give false both ways.
bool version_is_newer(std::string_view a, std::string_view b);

// 1 to 40 bytes of ASCII letters, digits, '.' and '-', beginning with a
// letter or digit, with no two dots in a row. The first character rule
// keeps "." (the versions folder itself) and names a shell or a listing
// would read as options or hidden files from ever becoming a version
// folder.
bool is_valid_version_name(std::string_view name);

// Byte-for-byte equality with one of the names (letter case counts).
bool name_in_list(std::span<const std::string> names, std::string_view name);

}  // namespace varlo
