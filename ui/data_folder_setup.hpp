#pragma once

// The data folder's standard content, which the client makes at every start
// and the launcher after an install: the folder itself open to its owner
// alone (the sign-in session and the server app's settings lie there), the
// sub-folders, and the built-in files written when they are missing (a
// player never loses an edited copy). Entry points: data_sub_folders,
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

// Creates the folder and each sub-folder with its parents, takes the group
// and other permission bits off the folder when this user owns it, and
// writes each built-in file whose metadata cannot be read; every failure is
// ignored.
void prepare_data_folder(const std::filesystem::path& data_folder);

}  // namespace varlo
