#include "common/map_list.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "common/text.hpp"
#include "platform/folder_listing.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view maps_prefix = "maps/";
constexpr std::string_view map_suffix = ".bsp";

void add_folder_maps(const fs::path& maps_folder, std::vector<std::string>& names) {
    for (const fs::directory_entry& entry : readable_entries(maps_folder)) {
        std::string name = ascii_lower(utf8_lossy(entry.path().filename().native()));
        if (name.ends_with(map_suffix)) names.push_back(name.substr(0, name.size() - map_suffix.size()));
    }
}

void add_maps(const FolderSource& source, std::vector<std::string>& names) {
    // Player folders on a case-sensitive file system may spell "maps" in any
    // letter case, as the lookup accepts; each spelling is listed.
    for (const fs::directory_entry& entry : readable_entries(source.folder)) {
        if (ascii_lower(entry.path().filename().native()) == "maps") add_folder_maps(entry.path(), names);
    }
}

void add_maps(const ArchiveSource& source, std::vector<std::string>& names) {
    for (const auto& [key, entry] : source.names) {
        if (key.size() < maps_prefix.size() + map_suffix.size()) continue;
        if (!key.starts_with(maps_prefix) || !key.ends_with(map_suffix)) continue;
        std::string_view name = std::string_view(key).substr(
            maps_prefix.size(), key.size() - maps_prefix.size() - map_suffix.size());
        if (name.find('/') == std::string_view::npos) names.emplace_back(name);
    }
}

}  // namespace

std::vector<std::string> list_maps(const GameFiles& files) {
    std::vector<std::string> names;
    for (const GameFileSource& source : files.sources) {
        std::visit([&](const auto& s) { add_maps(s, names); }, source);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace varlo
