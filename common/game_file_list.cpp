#include "common/game_file_list.hpp"

#include <algorithm>
#include <filesystem>

#include "common/text.hpp"
#include "platform/folder_listing.hpp"

namespace varlo {

namespace {

namespace fs = std::filesystem;

struct Wanted {
    std::string_view folder;
    std::string_view suffix;

    bool takes(std::string_view name) const { return name.size() > suffix.size() && name.ends_with(suffix); }
};

void add_files(const FolderSource& source, const Wanted& wanted, std::vector<std::string>& paths) {
    for (const fs::directory_entry& folder : readable_entries(source.folder)) {
        if (ascii_lower(utf8_lossy(folder.path().filename().native())) != wanted.folder) continue;
        for (const fs::directory_entry& entry : readable_entries(folder.path())) {
            const std::string name = ascii_lower(utf8_lossy(entry.path().filename().native()));
            if (wanted.takes(name)) paths.push_back(std::string(wanted.folder) + "/" + name);
        }
    }
}

void add_files(const ArchiveSource& source, const Wanted& wanted, std::vector<std::string>& paths) {
    for (const auto& entry : source.names) {
        const std::string_view key = entry.first;
        if (key.size() <= wanted.folder.size() + 1 || !key.starts_with(wanted.folder) ||
            key[wanted.folder.size()] != '/') {
            continue;
        }
        const std::string_view name = key.substr(wanted.folder.size() + 1);
        if (name.find('/') == std::string_view::npos && wanted.takes(name)) paths.emplace_back(key);
    }
}

}  // namespace

std::vector<std::string> list_game_files(const GameFiles& files, std::string_view folder, std::string_view suffix) {
    const Wanted wanted{folder, suffix};
    std::vector<std::string> paths;
    for (const GameFileSource& source : files.sources) {
        std::visit([&](const auto& s) { add_files(s, wanted, paths); }, source);
    }
    std::ranges::sort(paths);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace varlo
