#pragma once

// The launcher's self-update: the launcher that the newest installed
// version carries, when that version is newer than this launcher, takes
// the place of `varlo-launcher` in the launcher folder. It only swaps
// files; restarting into the new launcher is the caller's work. In order:
// `varlo-launcher.old` is deleted (a failure is ignored); only the newest
// installed version counts, only when it is newer than the own version and
// its `varlo-launcher` is a regular file (links followed), and only while
// no `varlo-launcher.old` is left. The new launcher is copied to a file of
// its own beside `varlo-launcher` (every write checked, fsync, mode 0755)
// and must match its line in the version's install record; then
// `varlo-launcher` gets the second name `varlo-launcher.old` and the copy
// is renamed over it, so a complete launcher is in place at every moment.
// Any failure deletes the copy and leaves `varlo-launcher` as it was.
// Texts: "can't update the launcher: {}" with the system's text, or with
// "{} doesn't match how version {} was installed" (the file, the version).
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
