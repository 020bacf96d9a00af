#include "common/game_path.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "common/text.hpp"
#include "platform/folder_listing.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool exists_without_error(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The entries of `folder` that a lower-case name designates: the one spelled
// exactly so first, then the others whose lower-cased name matches, in byte order.
std::vector<std::string> spellings_of(const fs::path& folder, const std::string& lower_name) {
    std::vector<std::string> others;
    for (const fs::directory_entry& entry : readable_entries(folder)) {
        std::string name = entry.path().filename().native();
        if (name != lower_name && ascii_lower(name) == lower_name) others.push_back(std::move(name));
    }
    std::sort(others.begin(), others.end());
    if (exists_without_error(folder / lower_name)) others.insert(others.begin(), lower_name);
    return others;
}

std::vector<std::string> components_of(std::string_view relative) {
    std::vector<std::string> components;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = relative.find('/', start);
        std::string_view component = relative.substr(start, end - start);
        if (!component.empty() && component != ".") components.emplace_back(component);
        if (end == std::string_view::npos) return components;
        start = end + 1;
    }
}

// Depth first, so a file is found under any mix of spellings: "maps" and
// "MAPS" can both exist on a case-sensitive file system.
std::optional<fs::path> find_from(const fs::path& folder, const std::vector<std::string>& components,
                                  std::size_t next) {
    if (next == components.size()) return folder;
    for (const std::string& name : spellings_of(folder, ascii_lower(components[next]))) {
        if (std::optional<fs::path> found = find_from(folder / name, components, next + 1)) return found;
    }
    return std::nullopt;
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
    return find_from(folder, components_of(relative), 0);
}

}  // namespace varlo
