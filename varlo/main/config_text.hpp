#pragma once

// The saved form of the player's setup as console text, for config.cfg and
// named configs: a fixed header, a set line for every given setting that is
// registered and differs from its default, then the console's aliases.
// Executing the text restores the setup. Key binds are not written yet.
// Entry points: write_config_text, config_header_line.

#include <span>
#include <string>
#include <string_view>

#include "common/console.hpp"

namespace varlo {

inline constexpr std::string_view config_header_line =
    "// saved by varlo whenever a setting changes; your own commands go in autoexec.cfg\n";

// The config text over the settings that may be saved: `saved_cvars` names
// them (in any order; lines come by name, byte by byte). Values and alias
// texts lose their double quotes, so every line reads back as written.
std::string write_config_text(const Console& console, std::span<const CvarHandle> saved_cvars);

}  // namespace varlo
