#pragma once

// What a version's dedicated server says it knows when asked with --info:
// its settings with their defaults and help, the presets of its game modes
// and the maps it can load, each list in the order the lines stood. The
// text is read with the console's tokenizer; a line is known by its first
// word (`cvar`, `mode`, `map`, case counting) and anything else is passed
// over. Entry points: CvarInfo, ModeInfo, ServerInfo, parse_server_info,
// find_listed_cvar.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varlo {

struct CvarInfo {
    std::string name;  // ASCII-lowered
    std::string default_value;
    std::string help;
    friend bool operator==(const CvarInfo&, const CvarInfo&) = default;
};

struct ModeInfo {
    std::string name;  // as listed
    // (setting name ASCII-lowered, value as listed), in listed order.
    std::vector<std::pair<std::string, std::string>> presets;
    friend bool operator==(const ModeInfo&, const ModeInfo&) = default;
};

// Duplicates stay; every lookup takes the first match.
struct ServerInfo {
    std::vector<CvarInfo> cvars;
    std::vector<ModeInfo> modes;
    std::vector<std::string> maps;
    friend bool operator==(const ServerInfo&, const ServerInfo&) = default;
};

// Lines of 4 or more words starting `cvar` (words past the fourth ignored),
// of 2 or more starting `mode` (an unpaired last word dropped), and of
// exactly 2 starting `map`. Values are taken without any check.
ServerInfo parse_server_info(std::string_view text);

// The first listed setting of that name (byte for byte), if any.
const CvarInfo* find_listed_cvar(const ServerInfo& info, std::string_view name);

}  // namespace varlo
