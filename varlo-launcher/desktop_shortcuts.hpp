#pragma once

// Desktop shortcuts: desktop entry files `{name}.desktop` (mode 0755,
// replaced whole) in the user's desktop folder, which is XDG_DESKTOP_DIR of
// `${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs`, else `$HOME/Desktop`;
// it is never created. A shortcut starts the launcher file (its path one
// quoted argument, then the given arguments) in the launcher's folder.
// Texts: "can't make the {} shortcut: {}" (the name, the reason), the
// reason being "no desktop folder ({})" with the folder looked for, a
// refused path, or the system's text of the failed write.
// Entry points: make_shortcut, make_target_shortcut, target_shortcut_name,
// find_desktop_folder, desktop_folder_in_user_dirs, desktop_entry_text,
// delete_old_shortcuts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "varlo-launcher/panel_cfg.hpp"

namespace varlo {

// The folder from the text of a user-dirs.dirs file: the last valid
// XDG_DESKTOP_DIR line's value, "$HOME/..." read against `home`; none
// without one.
std::optional<std::filesystem::path> desktop_folder_in_user_dirs(std::string_view text,
                                                                 const std::filesystem::path& home);

// The desktop folder from the environment, when it exists as a folder; the
// error is "no desktop folder ({})" with the folder looked for (or the
// variable missing).
Result<std::filesystem::path> find_desktop_folder();

// The entry's text; refused (the reason as the error) when the target's
// path holds a control character or is not UTF-8.
Result<std::string> desktop_entry_text(const std::filesystem::path& target, std::string_view name,
                                       std::string_view arguments, std::string_view description);

// Replaces or makes the shortcut; gives its name.
Result<std::string> make_shortcut(const std::filesystem::path& target, std::string_view name,
                                  std::string_view arguments, std::string_view description);

// "varlo" for the game, "varlo editor" for the editor.
std::string target_shortcut_name(LaunchTarget target);

// The target's shortcut: "--launch {target}", described as
// "varlo {target} (launch options from the launcher)".
Result<std::string> make_target_shortcut(const std::filesystem::path& target, LaunchTarget launch_target);

// Deletes "varlo panel" and "varlo replays" from the desktop folder when
// there is one; every failure is ignored.
void delete_old_shortcuts();

}  // namespace varlo
