#pragma once

// The launcher's self-update: the launcher that the newest installed
// version carries, when that version is newer than this launcher, takes
// the place of `varlo-launcher` in the launcher folder. It only swaps
// files; restarting into the new launcher is the caller's work.
// Entry points: SelfUpdateResult, self_update_launcher.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace varlo {

struct NothingToUpdate {
    friend bool operator==(const NothingToUpdate&, const NothingToUpdate&) = default;
};
struct LauncherUpdated {
    std::string version;  // whose launcher is now in place
    friend bool operator==(const LauncherUpdated&, const LauncherUpdated&) = default;
};
struct LauncherUpdateFailed {
    std::string message;
    friend bool operator==(const LauncherUpdateFailed&, const LauncherUpdateFailed&) = default;
};
using SelfUpdateResult = std::variant<NothingToUpdate, LauncherUpdated, LauncherUpdateFailed>;

SelfUpdateResult self_update_launcher(const std::filesystem::path& launcher_folder, std::string_view own_version);

}  // namespace varlo
