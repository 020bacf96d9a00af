#pragma once

// The client is meant to be started by the launcher, which keeps the
// versions up to date. Started any other way (no VARLO_LAUNCHER in the
// environment), it starts the launcher that sits three folders above its
// own program file (root/versions/<version>/varlo) and ends; without one it
// says how to start it. Entry points: launcher_beside, run_launcher_check.

#include <filesystem>
#include <optional>

namespace varlo {

inline constexpr const char* launcher_message = "varlo starts from the launcher: open varlo-launcher\n";

// The launcher's path for the program file: its folder's parent's parent
// joined with "varlo-launcher"; none when a level is missing.
std::optional<std::filesystem::path> launcher_beside(const std::filesystem::path& program);

// Whether start-up goes on: true when VARLO_LAUNCHER is set (to anything,
// also empty). Otherwise the launcher is started when it is a regular file
// (not a link), or the message goes to standard error, and the answer is
// false: the client ends with success either way.
bool run_launcher_check();

}  // namespace varlo
