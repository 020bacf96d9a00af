#pragma once

// Looking a cvar up in the settings table: its record (the sound slots'
// cvars included), whether a part title is a config part, and the config
// part of a name written in any letter case. Pure functions over static data.
//
// Entry points: setting_of_cvar, is_config_part, config_part_of_cvar.

#include <optional>
#include <string_view>

#include "varlo/settings/settings_table.hpp"

namespace varlo {

// The record of the name exactly as given (cvar names are lower case in the
// console already), else a sound slot's file (Text), volume (FloatRange 0
// to 1) or mute (Toggle) cvar in the part "sounds", else none.
std::optional<SettingInfo> setting_of_cvar(std::string_view name);

// Whether the title is one of the nine config parts, compared exactly.
bool is_config_part(std::string_view title);

// The config part of the name after lowering its ASCII letters; none when the
// name has no record or its part is never saved.
std::optional<std::string_view> config_part_of_cvar(std::string_view name);

}  // namespace varlo
