#pragma once

// The binds section of the settings page: every command that has a key or
// a default key, with its keys; removing a key, giving a command a new key
// by pressing it, switching an action between hold, toggle and press,
// typing a new bind, and going back to the defaults. It never changes the
// binds: each change is a command text (bind, unbind, bindmode, bindreset)
// queued for the menu to run, so the section shows it from the next frame.
// Entry points: BindGroup, push_to_group, bind_groups, has_mode_button,
// next_bind_mode, binds_section.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit.hpp"
#include "varlo/binds/binds.hpp"
#include "varlo/settings/screen/settings_view.hpp"

namespace varlo {

// One row of the grid: a command and the keys bound to exactly that text.
struct BindGroup {
    std::string command;
    std::vector<std::string> keys;
    friend bool operator==(const BindGroup&, const BindGroup&) = default;
};

// Finds the group of the command (byte for byte) or appends one, then
// appends the key when given.
void push_to_group(std::vector<BindGroup>& groups, std::string_view command, std::optional<std::string_view> key);

// The default commands first in default-table order (each once, also when
// no key is bound to it), then every other bound command in byte order of
// its text; within a group the keys in name order.
std::vector<BindGroup> bind_groups(const Binds& binds);

// Whether the command's row gets a mode button: "+" commands and the plain
// commands that can be held (god, noclip, strafehelper).
bool has_mode_button(std::string_view command);

// hold gives toggle; toggle gives hold for a "+" command, else press; press
// gives toggle for a "+" command, else hold.
BindMode next_bind_mode(BindMode mode, bool plus);

// The heading, the capture row while a command waits for a key, the grid
// and the new-bind row; commands go to `queued`.
void binds_section(ui::UiContext& context, SettingsView& view, const BindsData& binds_data,
                   std::vector<std::string>& queued);

}  // namespace varlo
