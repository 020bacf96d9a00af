#pragma once

// The launcher prompt's dispatcher: a line entered at "varlo>" becomes an
// action for the window or a reply in its message line. The line is trimmed
// of Unicode white space, split at its first blank (U+0020) into the word
// and the rest (trimmed too), and the word matched exactly, letter case
// included:
//   "?", "help"          the help text
//   "quit", "exit"       Quit
//   "game"               Launch game
//   "editor"             'no such thing to start: "editor" (game)'
//   "server"             OpenServerApp
//   "update", "updates"  CheckForUpdates
//   "shortcut game"      MakeShortcut game; any other rest:
//                        'no such thing to start: "{rest}" (game)'
//   "options game <o>"   the game's launch options become <o> (trimmed):
//                        'game launch options: "{o}"'; any other target:
//                        'no such thing to start: "{target}" (game)'
//   "version <name>"     an installed name is picked: "version {} picked";
//                        else "version {} isn't installed"
//   "version"            "version {} (installed: {})": what a launch uses
//                        (or "none") and the installed versions, newest
//                        first, joined by ", "
//   anything else        'unknown command "{word}" (type help)'
// Words that take no argument ignore the rest. Entry points: launcher_help,
// DispatchOutcome, dispatch_command. Pure apart from the settings it changes.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "varlo-launcher/message_line.hpp"
#include "varlo-launcher/panel_cfg.hpp"
#include "varlo-launcher/window/launcher_action.hpp"

namespace varlo {

// Names only what the prompt takes.
inline constexpr std::string_view launcher_help =
    "commands: game \u00b7 server \u00b7 update \u00b7 shortcut game \u00b7 options game <launch options> \u00b7 "
    "version [name] \u00b7 help \u00b7 quit";

// An action (the window empties the message line first) or a reply.
using DispatchOutcome = std::variant<LauncherAction, MessageLine>;

DispatchOutcome dispatch_command(std::string_view line, PanelSettings& settings,
                                 std::span<const std::string> installed);

}  // namespace varlo
