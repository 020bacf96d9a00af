#pragma once

// The settings screen: every registered cvar of the client as an editable
// row under its settings part, on one scrolling page that starts with the
// configs and binds sections, with a side list that jumps to a section and
// a search box that marks the matching rows and scrolls to the first. It
// never sets a cvar: a change becomes a `set` command text in the list the
// screen returns, which the menu showing it runs at the end of its frame.
// The game menu's settings tab and the escape menu's each hand it their
// own SettingsView.
// Entry points: settings_tab, settings_screen, settings_parts,
// cvars_of_part, settings_section_header, setting_choice_list.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "ui/toolkit.hpp"
#include "varlo/settings/screen/settings_view.hpp"

namespace varlo {

// The title of the heading for registered cvars that have no record.
inline constexpr std::string_view other_part_title = "other";

// A part of the screen: its title and its registered cvars in name order.
struct SettingsPart {
    std::string_view title;
    std::vector<const Cvar*> cvars;
};

// The registered cvars of the part, in the given order; none when it has
// none. A cvar without a record belongs to "other".
std::vector<const Cvar*> cvars_of_part(std::span<const Cvar* const> sorted, std::string_view title);

// The parts of the settings table in table order, then "other", each only
// when it holds a registered cvar.
std::vector<SettingsPart> settings_parts(const Console& console);

// Draws the screen into the current area; the commands queued this frame.
std::vector<std::string> settings_screen(ui::UiContext& context, SettingsView& view, const Console& console,
                                         const BindsData& binds_data);

// settings_screen with its commands appended to `outgoing`.
void settings_tab(ui::UiContext& context, std::vector<std::string>& outgoing, SettingsView& view,
                  const Console& console, const BindsData& binds_data);

// A section's heading: space and a separator before every section but the
// first ("configs"), the title in large bright text, and, when the view
// waits to jump to this section, the title scrolled to the top (the jump
// is then done).
void settings_section_header(ui::UiContext& context, SettingsView& view, std::string_view id, std::string_view title);

// One selectable entry per word, the one equal to `text` selected; choosing
// one sets `text` to it.
void setting_choice_list(ui::UiContext& context, std::span<const std::string_view> words, std::string& text);

}  // namespace varlo
