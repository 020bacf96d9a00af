#pragma once

// The server app's settings model: the map to load and only the settings
// the user moved away from their defaults. A setting's default depends on
// the game mode: the current mode's preset value when its preset names the
// setting, else the default the server listed. Entry points:
// ServerSettings, current_mode, mode_default, server_setting_value,
// set_server_setting, clean_setting_value, setting_category,
// setting_categories.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "varlo-launcher/server_app/server_info.hpp"

namespace varlo {

// Plain std::string ordering compares bytes as unsigned characters, which is
// the byte order of the names' UTF-8 (a prefix first).
struct ServerSettings {
    std::string map;  // empty: none chosen
    std::map<std::string, std::string> changed;
    friend bool operator==(const ServerSettings&, const ServerSettings&) = default;
};

inline constexpr std::string_view mode_setting = "g_mode";

// The stored `g_mode`, else the listed default of `g_mode` (empty when the
// server lists no such setting).
std::string current_mode(const ServerSettings& settings, const ServerInfo& info);

// The first mode of that name's preset value for the setting, else the
// setting's listed default, else empty; names compared byte for byte.
std::string mode_default(const ServerInfo& info, std::string_view mode, std::string_view name);

// The stored value, else the default under the current mode.
std::string server_setting_value(const ServerSettings& settings, const ServerInfo& info, std::string_view name);

// The value without characters below U+0020, from U+007F to U+009F and
// double quotes; everything else in its order.
std::string clean_setting_value(std::string_view value);

// Stores the cleaned value, or drops the entry when it equals the default
// under the mode current before this change. Other entries stay as they
// are, whatever another mode makes of them.
void set_server_setting(ServerSettings& settings, const ServerInfo& info, std::string_view name,
                        std::string_view value);

struct SettingCategory {
    std::string_view name;
    std::array<std::string_view, 2> prefixes;  // an empty one matches nothing
};
inline constexpr std::array<SettingCategory, 4> setting_categories{{
    {"server", {"sv_", ""}},
    {"network", {"net_", ""}},
    {"rules", {"g_", "weapon_"}},
    {"movement", {"pmove_", ""}},
}};
inline constexpr std::string_view other_category = "other";

// The first category one of whose prefixes begins the name (case
// counting), else "other".
std::string_view setting_category(std::string_view name);

}  // namespace varlo
