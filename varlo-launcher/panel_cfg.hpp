#pragma once

// What the launcher remembers between runs: the picked version and the
// launch options of each launch target, in `panel.cfg` of the data folder.
// The file is UTF-8 text, one setting a line:
//   version <name>
//   options game <launch options>
//   options editor <launch options>
// Reading never fails (no file, or an unreadable one, gives the defaults);
// a line that is not UTF-8 is passed over alone. Writing replaces the file
// whole or not at all, and its failure is silent.
// Entry points: LaunchTarget, launch_target_name, PanelSettings,
// read_panel_cfg, parse_panel_cfg, panel_cfg_text, write_panel_cfg,
// find_picked_version.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varlo {

// The two launches of the one client file; they differ only in their
// launch options and shortcut.
enum class LaunchTarget : std::uint8_t { game, editor };

// "game", "editor": in panel.cfg, --launch, shortcuts and the prompt.
std::string_view launch_target_name(LaunchTarget target);

struct PanelChoices {
    std::string game_options;
    std::string editor_options;
    std::optional<std::string> picked_version;
    friend bool operator==(const PanelChoices&, const PanelChoices&) = default;
};

struct PanelSettings : PanelChoices {
    // The choices as last read from or written to panel.cfg; the window
    // writes the file when they differ.
    std::optional<PanelChoices> saved;
};

std::string& launch_options(PanelSettings& settings, LaunchTarget target);
const std::string& launch_options(const PanelSettings& settings, LaunchTarget target);

std::filesystem::path panel_cfg_path();

// The file's text read as settings, with the saved copy set.
PanelSettings parse_panel_cfg(std::string_view text);
PanelSettings read_panel_cfg();

// The version line when a version is picked, then the game's and the
// editor's options lines, options as they are (empty ones leave a space
// before the newline) but for line breaks, which become spaces.
std::string panel_cfg_text(const PanelChoices& choices);

// Writes the file (making the data folder first) and renews the saved
// copy, whether or not the write succeeded.
void write_panel_cfg(PanelSettings& settings);

// The picked version when it is installed, else the newest; none when
// nothing is installed. `installed` is newest first.
std::optional<std::string> find_picked_version(const PanelSettings& settings, std::span<const std::string> installed);

}  // namespace varlo
