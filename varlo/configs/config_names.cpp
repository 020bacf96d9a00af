/*
 * Turns a typed config name into a checked lower-case one and reads the matching file from the cfg
 * folder; reading goes through the check first, so no unchecked name becomes part of a path.
 */
#include "varlo/configs/config_names.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/file_io.hpp"

namespace varlo {

namespace {

// Path separators and dots are excluded, so an accepted name cannot lead out of the folder.
// Capitals are missing because the caller lowers first.
bool is_name_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

}  // namespace

Result<std::string> check_config_name(std::string_view typed) {
    // The ending is cut before lowering: "LG.CFG" keeps its '.', which no
    // name may hold.
    if (typed.ends_with(".cfg")) typed.remove_suffix(4);
    std::string name = ascii_lower(typed);
    // A typed ".cfg" is empty once its ending is cut, and is refused here.
    if (name.empty() || !std::ranges::all_of(name, is_name_character)) {
        return std::unexpected(fmt::format("\"{}\": a config name is letters, digits, - and _", name));
    }
    // Compared after lowering, so "Config.cfg" is caught as well.
    if (name == "autoexec" || name == "config") {
        return std::unexpected(fmt::format(
            "{}.cfg is the game's own (config.cfg saves itself; autoexec.cfg is yours to write by hand)", name));
    }
    return name;
}

Result<std::string> read_named_config(const std::filesystem::path& cfg_folder, std::string_view typed) {
    Result<std::string> name = check_config_name(typed);
    if (!name) return name;
    const std::filesystem::path path = cfg_folder / (*name + ".cfg");
    Result<std::string> text = read_whole_file(path);
    if (!text) return std::unexpected(fmt::format("can't read {}: {}", path.string(), text.error()));
    return text;
}

}  // namespace varlo
