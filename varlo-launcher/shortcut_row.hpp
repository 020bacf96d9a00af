#pragma once

// The shortcut row of a launch target in the launcher window: the target's
// launch options in a one-line field, 300 points wide, with the hint
// "launch options, e.g. -cg_fov 110 +exec mycfg" while empty (typing
// changes the settings at once), and the button "shortcut", whose hover
// text says what it makes. A click asks for the shortcut; the window makes
// it after the frame, never inside the UI pass. Drawn left to right as a
// right-to-left row shows it: the field, then the button at the row's end.
// Entry points: MakeShortcut, shortcut_row.

#include <optional>
#include <string>

#include "ui/toolkit.hpp"
#include "varlo-launcher/panel_cfg.hpp"

namespace varlo {

// The window's request to put a desktop shortcut for the target.
struct MakeShortcut {
    LaunchTarget target = LaunchTarget::game;
    friend bool operator==(const MakeShortcut&, const MakeShortcut&) = default;
};

// Draws the row for one frame over `options` (the target's launch options
// in the settings); gives the request in the frame the button was clicked,
// which replaces the window's pending action.
std::optional<MakeShortcut> shortcut_row(ui::UiContext& context, LaunchTarget target, std::string& options);

}  // namespace varlo
