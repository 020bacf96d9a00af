#pragma once

// The client's part of the data folder: the sub-folders it creates at
// start and the built-in files it writes when they are missing (a player
// never loses an edited copy). Entry points: data_sub_folders,
// builtin_files, prepare_data_folder.

#include <array>
#include <filesystem>
#include <span>
#include <string_view>

namespace varlo {

struct BuiltinFile {
    std::string_view path;  // under the data folder
    std::string_view bytes;
};

// In creation order.
std::span<const std::string_view> data_sub_folders();

// In writing order.
std::span<const BuiltinFile> builtin_files();

// Creates each sub-folder with its parents and writes each built-in file
// whose metadata cannot be read; every failure is ignored.
void prepare_data_folder(const std::filesystem::path& data_folder);

}  // namespace varlo
