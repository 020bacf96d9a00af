#pragma once

// The saved form of the player's setup as console text, for config.cfg,
// named configs and share codes: a fixed header, a set line for every saved
// setting that differs from its default, the binds' lines when they differ
// from the defaults, the bind modes, then the console's aliases. Executing
// the text on a fresh client restores the setup.
// Entry points: write_config_text, config_header_line.

#include <string>
#include <string_view>

#include "common/console.hpp"
#include "varlo/binds/binds.hpp"

namespace varlo {

inline constexpr std::string_view config_header_line =
    "// saved by varlo whenever a setting changes; your own commands go in autoexec.cfg\n";

// The settings table decides which cvars are saved: those with a record in
// a config part that the program registered and whose value text differs
// from the default text. Values, bound texts and alias texts lose their
// double quotes, so every line reads back as written; line feeds only.
std::string write_config_text(const Console& console, const Binds& binds);

}  // namespace varlo
