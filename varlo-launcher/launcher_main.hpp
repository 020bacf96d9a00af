#pragma once

// The launcher's entry: reads panel.cfg, runs the self-update before the
// modes that start something (restarting into a new launcher when it put
// one in place), then the mode of the arguments (launcher_mode.hpp).
// What it prints goes to standard output; fatal errors go to standard
// error with exit code 1 (fatal_error). Entry points: launcher_main,
// launcher_folder_of.

#include <filesystem>
#include <span>
#include <string>

#include "varlo-launcher/launcher_windows.hpp"

namespace varlo {

// The folder of the running launcher file: the parent of `program`, empty
// when there is none.
std::filesystem::path launcher_folder_of(const std::filesystem::path& program);

// `arguments` as the process got them, after the program's name; the exit
// code of a run that ends normally (0).
int launcher_main(std::span<const std::string> arguments, const std::filesystem::path& launcher_folder,
                  const LauncherWindows& windows);

}  // namespace varlo
