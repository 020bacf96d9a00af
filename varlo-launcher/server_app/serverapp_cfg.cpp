/*
 * Saves the settings model as console text and reads it back. Writing makes the private folders
 * first, then replaces the file with the header, the changed settings and the map; a failure at
 * either step is reported with the file's path. Reading runs the text through the console's
 * tokenizer and keeps the two-word commands.
 */
#include "varlo-launcher/server_app/serverapp_cfg.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "common/text.hpp"
#include "common/tokenizer.hpp"
#include "platform/file_io.hpp"

namespace varlo {

namespace {

// Each missing folder from the outermost down, made owner-only: the file
// inside holds secrets, and a folder others can list or enter would at
// least tell them it is there.
Status make_private_folders(const std::filesystem::path& folder) {
    if (folder.empty()) return {};
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    // Walks from the innermost folder outwards until one exists. For /a/b/c with only /a present,
    // missing holds /a/b/c and then /a/b, and the reverse loop makes /a/b before /a/b/c.
    for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
        if (std::filesystem::exists(at, error)) break;
        missing.push_back(at);
        // A root is its own parent, so the walk would not end without this.
        if (at == at.parent_path()) break;
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        // False without an error means the folder is there already, which is no failure.
        if (!std::filesystem::create_directory(*made, error) && error) return failure(error.message());
        std::filesystem::permissions(*made, std::filesystem::perms::owner_all, error);
        if (error) return failure(error.message());
    }
    // The walk stops at anything that exists, a plain file included, so the kind is checked here.
    if (!std::filesystem::is_directory(folder, error)) return failure(error ? error.message() : "Not a directory");
    return {};
}

}  // namespace

std::filesystem::path serverapp_cfg_path() {
    return data_folder() / "cfg" / fmt::format("{}.cfg", serverapp_config_name);
}

std::string serverapp_cfg_text(const ServerSettings& settings) {
    std::string text(serverapp_cfg_header);
    // Values go out without escaping; those stored through set_server_setting have had their
    // quotes and line feeds removed.
    for (const auto& [name, value] : settings.changed) text += fmt::format("{} \"{}\"\n", name, value);
    if (!settings.map.empty()) text += fmt::format("map \"{}\"\n", settings.map);
    return text;
}

Status write_serverapp_cfg(const ServerSettings& settings, const std::filesystem::path& path) {
    const auto refused = [&](const std::string& why) { return failure(fmt::format("can't save {}: {}", path.string(), why)); };
    if (Status folders = make_private_folders(path.parent_path()); !folders) return refused(folders.error());
    if (Status written = replace_file_contents(path, serverapp_cfg_text(settings), FileAccess::owner_only); !written)
        return refused(written.error());
    return {};
}

ServerSettings parse_serverapp_cfg(std::string_view text) {
    ServerSettings settings;
    for (CommandWords& words : tokenize_commands(text)) {
        if (words.size() != 2) continue;
        if (words[0] == "map") {
            settings.map = std::move(words[1]);
            continue;
        }
        // When a name comes twice, the later line wins. Lowering lets the name match the listed
        // settings, which are lowered as well.
        settings.changed.insert_or_assign(ascii_lower(words[0]), std::move(words[1]));
    }
    return settings;
}

ServerSettings load_serverapp_cfg(const std::filesystem::path& path) {
    Result<std::string> text = read_whole_file(path);
    if (!text) return {};
    return parse_serverapp_cfg(*text);
}

}  // namespace varlo
