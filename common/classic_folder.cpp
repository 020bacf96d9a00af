#include "common/classic_folder.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "common/data_folder.hpp"
#include "platform/file_io.hpp"
#include "common/text.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The file's content when it is readable UTF-8 text.
std::optional<std::string> read_utf8_text(const fs::path& path) {
    Result<std::string> text = read_whole_file(path);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

// Where Steam keeps its own folder on Linux, most usual first.
std::vector<fs::path> steam_roots() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    fs::path base(home);
    return {base / ".local" / "share" / "Steam", base / ".steam" / "steam"};
}

fs::path installation_in(const fs::path& library) { return library / "steamapps" / "common" / "Quake Live"; }

std::optional<fs::path> find_in_steam(const fs::path& steam) {
    std::vector<fs::path> candidates{steam};
    if (std::optional<std::string> vdf = read_utf8_text(steam / "steamapps" / "libraryfolders.vdf")) {
        for (fs::path& library : steam_library_folders(*vdf)) candidates.push_back(std::move(library));
    }
    for (const fs::path& candidate : candidates) {
        if (is_folder(installation_in(candidate) / "baseq3")) return installation_in(candidate);
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> classic_install_folder(const fs::path& path) {
    if (is_folder(path / "baseq3")) return path;
    // "D:/Games/QL/baseq3/" names the same folder as "D:/Games/QL/baseq3".
    fs::path folder = path;
    if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
    if (ascii_lower(folder.filename().native()) == "baseq3" && is_folder(folder) && folder.has_parent_path()) {
        return folder.parent_path();
    }
    return std::nullopt;
}

std::vector<fs::path> steam_library_folders(std::string_view vdf_text) {
    std::vector<fs::path> folders;
    while (!vdf_text.empty()) {
        std::size_t end = vdf_text.find('\n');
        std::string_view line = vdf_text.substr(0, end);
        vdf_text = end == std::string_view::npos ? std::string_view{} : vdf_text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        std::vector<std::string_view> parts;
        for (;;) {
            std::size_t quote = line.find('"');
            parts.push_back(line.substr(0, quote));
            if (quote == std::string_view::npos) break;
            line.remove_prefix(quote + 1);
        }
        if (parts.size() < 4 || parts[1] != "path") continue;
        std::string value;
        std::string_view raw = parts[3];
        for (std::size_t i = 0; i < raw.size(); ++i) {
            value.push_back(raw[i]);
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
        }
        folders.emplace_back(value);
    }
    return folders;
}

fs::path default_classic_folder() {
    const std::vector<fs::path> roots = steam_roots();
    return installation_in(roots.empty() ? fs::path("~") / ".local" / "share" / "Steam" : roots.front());
}

std::optional<fs::path> find_classic_folder() {
    if (std::optional<std::string> named = read_utf8_text(data_folder() / "qlpath.txt")) {
        if (auto found = classic_install_folder(fs::path(std::string(trim_white_space(*named))))) return found;
    }
    for (const fs::path& steam : steam_roots()) {
        if (auto found = find_in_steam(steam)) return found;
    }
    return std::nullopt;
}

}  // namespace varlo
