#pragma once

// The binds' lines of the config text, which the config writer puts between
// the settings and the aliases: "unbindall" and every bind when the binds
// differ from the defaults, then one bindmode line per stored mode. Running
// the lines on a client with default binds restores these binds and modes.
// Entry point: bind_config_text.

#include <string>

#include "varlo/binds/binds.hpp"

namespace varlo {

// The lines, each ending in a line feed; empty for default binds and no
// stored modes. Double quotes are removed from bound texts, which are
// written between double quotes.
std::string bind_config_text(const Binds& binds);

}  // namespace varlo
