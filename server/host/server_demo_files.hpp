#pragma once

// The files of the server's demo folder: names, creation and deletion of
// old ones. Entry points: server_demo_file_stem, create_server_demo_file,
// delete_old_server_demos. The wall time is passed in.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/buffered_file_writer.hpp"

namespace varlo {

// The files of the server's demo folder: their names, their creation and the
// removal of old ones.

// "{local date and time}_{map}_server", the date and time written
// %Y-%m-%d_%H-%M-%S in the local time zone; 2 and up follow "_server" for the
// second and later file of one second.
std::string server_demo_file_stem(std::chrono::system_clock::time_point wall_now, std::string_view map_name,
                                  unsigned number);

struct NewServerDemoFile {
    BufferedFileWriter out;
    std::filesystem::path path;
};

// The path that could not be made (the folder or the file) and why.
struct ServerDemoFileError {
    std::filesystem::path path;
    std::string error;
};

// A new ".vdemo" file in the folder (made first, with its parents, when
// missing) under the first numbered name that does not exist yet; an
// existing file is never opened.
std::expected<NewServerDemoFile, ServerDemoFileError> create_server_demo_file(
    const std::filesystem::path& folder, std::chrono::system_clock::time_point wall_now, std::string_view map_name);

// Removes the ".vdemo" files of the folder last modified more than the given
// number of days before `wall_now`; returns the paths removed. A folder that
// cannot be listed, a file whose age cannot be read and one that cannot be
// removed are passed over.
std::vector<std::filesystem::path> delete_old_server_demos(const std::filesystem::path& folder, float keep_days,
                                                           std::chrono::system_clock::time_point wall_now);

}  // namespace varlo
