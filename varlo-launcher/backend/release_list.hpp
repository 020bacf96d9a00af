#pragma once

// The backend's list of published versions. Entry points: Release,
// read_release_list. Pure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

// One published version, its fields in the order the backend gives them.
struct Release {
    std::string version;  // a folder name only once the version name rule took it
    std::uint64_t bytes = 0;  // the archive's size, shown in megabytes
    std::string sha256;   // the archive's digest in hexadecimal, as sent
    friend bool operator==(const Release&, const Release&) = default;
};

// The body of "/releases": one JSON array (white space around it allowed,
// nothing else after it) whose every element is an object with exactly the
// keys "version" (string), "bytes" (digits alone, up to 2^64 - 1) and
// "sha256" (string), other keys skipped with their values, or an array of
// those three in that order. Any fault refuses the whole list, with the
// texts of strict_json_reader.hpp.
Result<std::vector<Release>> read_release_list(std::string_view body);

}  // namespace varlo
