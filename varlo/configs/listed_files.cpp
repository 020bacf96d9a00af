/*
 * Reads the next file of a list on each call, keeping its place in the list's own position.
 */
#include "varlo/configs/listed_files.hpp"

#include <fmt/format.h>

#include "platform/file_io.hpp"
#include "platform/result.hpp"

namespace varlo {

// Both the end of the list and a failure return none, so the caller tells them apart by error,
// which a successful read leaves untouched.
std::optional<std::string> read_listed_file(ListedFiles& files, std::optional<std::string>& error) {
    if (files.position >= files.paths.size()) return std::nullopt;
    const std::filesystem::path& path = files.paths[files.position];
    Result<std::string> bytes = read_whole_file(path);
    if (!bytes) {
        error = fmt::format("can't read {}: {}", path.string(), bytes.error());
        // Nothing after a file that failed is read.
        files.position = files.paths.size();
        return std::nullopt;
    }
    ++files.position;
    return std::move(*bytes);
}

}  // namespace varlo
