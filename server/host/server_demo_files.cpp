/*
 * Names, creates and expires the demo files of one folder. Creation tries numbered names until one
 * is free, while deletion judges age by modification time and not by the date in the name.
 * Filesystem errors are returned or passed over, not thrown, where the calls take an error code.
 */
#include "server/host/server_demo_files.hpp"

#include <cerrno>
#include <ctime>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "platform/folder_listing.hpp"
#include "platform/local_time.hpp"

namespace varlo {
namespace {

constexpr double seconds_per_day = 86400.0;

// Anything at the path, a dangling link too, makes the name taken.
bool name_taken(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool old_enough(const std::filesystem::path& path, double limit_seconds,
                std::chrono::system_clock::time_point wall_now) {
    std::error_code error;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
    // A file whose time cannot be read counts as recent and is kept.
    if (error) return false;
    const auto age = std::chrono::duration<double>(wall_now - std::chrono::file_clock::to_sys(modified));
    // The comparison is strict: with 2 days the limit is 172800 s, and a file exactly that old
    // stays. A modification time in the future gives a negative age and stays too.
    return age.count() > limit_seconds;
}

}  // namespace

std::string server_demo_file_stem(std::chrono::system_clock::time_point wall_now, std::string_view map_name,
                                  unsigned number) {
    std::string stem = fmt::format("{:%Y-%m-%d_%H-%M-%S}_{}_server", local_time(wall_now), map_name);
    // The first file has no number: map square gives "..._square_server", then
    // "..._square_server2".
    if (number > 1) stem += fmt::format("{}", number);
    return stem;
}

std::expected<NewServerDemoFile, ServerDemoFileError> create_server_demo_file(
    const std::filesystem::path& folder, std::chrono::system_clock::time_point wall_now, std::string_view map_name) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // A folder that already exists is no error here.
    if (made) return std::unexpected(ServerDemoFileError{.path = folder, .error = made.message()});

    // wall_now stays fixed, so the number alone changes between tries. The loop ends with a
    // created file, or with an error once creation fails although the name is still free.
    for (unsigned number = 1;; ++number) {
        std::filesystem::path path = folder / (server_demo_file_stem(wall_now, map_name, number) + ".vdemo");
        if (name_taken(path)) continue;
        Result<BufferedFileWriter> out = create_new_file(path);
        if (out) return NewServerDemoFile{.out = std::move(*out), .path = std::move(path)};
        // Someone else took the name between the look and the creation.
        if (name_taken(path)) continue;
        return std::unexpected(ServerDemoFileError{.path = std::move(path), .error = out.error()});
    }
}

std::vector<std::filesystem::path> delete_old_server_demos(const std::filesystem::path& folder, float keep_days,
                                                           std::chrono::system_clock::time_point wall_now) {
    std::vector<std::filesystem::path> removed;
    // Written as a negation so that NaN, like zero and negative values, deletes nothing.
    if (!(keep_days > 0)) return removed;
    // In floating point, so that no number of days overflows a duration; an
    // infinite one keeps everything.
    const double limit_seconds = static_cast<double>(keep_days) * seconds_per_day;

    for (const std::filesystem::directory_entry& entry : readable_entries(folder)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".vdemo") continue;
        std::error_code kind_error;
        // Looks at the entry itself: a link to a folder is not skipped here, and remove would
        // delete the link, not its target.
        if (std::filesystem::is_directory(entry.symlink_status(kind_error))) continue;
        if (!old_enough(path, limit_seconds, wall_now)) continue;
        std::error_code remove_error;
        // False on failure and also when the file has already gone, so the list holds just what
        // this call deleted.
        if (std::filesystem::remove(path, remove_error)) removed.push_back(path);
    }
    return removed;
}

}  // namespace varlo
