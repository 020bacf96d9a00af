#include "common/game_path.hpp"

#include <string>
#include <system_error>

#include "common/text.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool exists_without_error(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The entry of `folder` whose name lower-cases to `lower_name`, the first in
// byte order when several do.
std::optional<std::string> entry_ignoring_case(const fs::path& folder, const std::string& lower_name) {
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) return std::nullopt;
    std::optional<std::string> best;
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) break;
        std::string name = listing->path().filename().native();
        if (ascii_lower(name) == lower_name && (!best || name < *best)) best = std::move(name);
    }
    return best;
}

}  // namespace

bool game_path_stays_inside(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    if (path.starts_with('/') || path.starts_with('\\')) return false;
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find_first_of("/\\", start);
        if (path.substr(start, end - start) == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

std::optional<fs::path> find_ignoring_case(const fs::path& folder, std::string_view relative) {
    fs::path found = folder;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = relative.find('/', start);
        std::string component(relative.substr(start, end - start));
        if (!component.empty() && component != ".") {
            if (exists_without_error(found / component)) {
                found /= component;
            } else if (std::optional<std::string> entry = entry_ignoring_case(found, ascii_lower(component))) {
                found /= *entry;
            } else {
                return std::nullopt;
            }
        }
        if (end == std::string_view::npos) return found;
        start = end + 1;
    }
}

}  // namespace varlo
