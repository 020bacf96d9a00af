#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_input.hpp"

namespace varlo::fuzz {

// One temporary folder for the whole run of a target, for the parsers that
// read files; removed when the program ends normally.
inline const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "varlo-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) broken("mkdtemp");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_folder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

}  // namespace varlo::fuzz
