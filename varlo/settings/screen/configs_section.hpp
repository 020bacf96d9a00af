#pragma once

// Whole configs in the menus. The configs section, first on the settings
// page: the saved configs to load, saving the current setup under a name,
// copying and pasting share codes, importing the classic game's config. The
// load dialog: a config waiting to be loaded, its parts to tick, the lines
// that could end the connection marked, apply or cancel. Neither runs a
// command: the section queues command texts, the dialog answers the menu
// frame, which runs the chosen lines.
// Entry points: list_saved_configs, configs_section, config_load_dialog,
// applied_config_text.

#include <filesystem>
#include <string>
#include <vector>

#include "ui/toolkit.hpp"
#include "varlo/configs/config_lines.hpp"
#include "varlo/settings/screen/settings_view.hpp"

namespace varlo {

// The names of the cfg folder's configs without the game's own two
// ("autoexec", "config"); an unreadable folder gives none.
void list_saved_configs(SettingsView& view, const std::filesystem::path& cfg_folder);

// The section's heading and its two wrapping rows; commands go to `queued`.
void configs_section(ui::UiContext& context, SettingsView& view, std::vector<std::string>& queued);

// What the load dialog decided in one frame.
struct ConfigDialogResult {
    enum class Kind : std::uint8_t { nothing, cancel, apply };
    Kind kind = Kind::nothing;
    std::string text;  // the config text to run, for apply
};

// Every line of a ticked part, in line order, each ended by a line feed.
std::string applied_config_text(const PendingConfig& pending);

// The dialog's content; ticking and unticking edit the pending config's parts.
ConfigDialogResult config_load_dialog(ui::UiContext& context, PendingConfig& pending);

}  // namespace varlo
