#pragma once

// Names of the player's saved configs and reading one back: a saved config is
// the file "<name>.cfg" in the cfg folder, its name lower-case letters,
// digits, '-' and '_', never one of the game's own two files.
// Entry points: check_config_name, read_named_config.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace varlo {

// The name as typed with a final ".cfg" (those exact bytes) cut off, then
// lowered; the error is the text to print for a name that is empty, holds
// another character, or is "autoexec" or "config".
Result<std::string> check_config_name(std::string_view typed);

// The text of the saved config in the cfg folder (the data folder's "cfg" in
// the client); the error is check_config_name's, or "can't read {path}:
// {reason}" with the full path.
Result<std::string> read_named_config(const std::filesystem::path& cfg_folder, std::string_view typed);

}  // namespace varlo
