#pragma once

// One frame of the launcher window over its state, inside the toolkit's
// frame that the window loop began, in this order:
//   a close request (close box, SIGTERM, SIGINT): quit
//   the account worker's one waiting state, every waiting news reply
//   an update check that has its answer: "up to date ({})", an Install
//     left for later in the frame, "can't check for updates: varlo servers
//     not reachable" or "no versions on the server yet"
//   a finished download: its failure text, or "installed {}" after the
//     installed versions are read again, the self-update (only while
//     VARLO_LAUNCHER_UPDATED is unset; a newer launcher restarts the
//     program) and the first release picked when it is the one installed
//   the reveal's budgets, the panels and the prompt; a Command through the
//     dispatcher; else the action a finished check left
//   the action carried out
//   panel.cfg written when the settings differ from the saved copy
//   the started game: closes once it shows a window or after more than
//     30 s; "the game closed while starting (exit code: {})" if it ended
// Quitting writes panel.cfg; leaving at a game start does not again.
// Entry points: open_launcher_state, launcher_frame, game_start_limit.

#include <chrono>
#include <filesystem>
#include <optional>

#include "ui/toolkit.hpp"
#include "varlo-launcher/message_line.hpp"
#include "varlo-launcher/panel_cfg.hpp"
#include "varlo-launcher/window/launcher_state.hpp"
#include "varlo-launcher/window/window_loop.hpp"

namespace varlo {

// How long the window waits for the started game's window.
inline constexpr std::chrono::seconds game_start_limit{30};

// The state at opening, the workers started (a worker that cannot be
// started is fatal), the installed versions read and the launcher file's
// path set; the reveal and the start count from `start`.
LauncherWindow open_launcher_state(const std::filesystem::path& launcher_folder, PanelSettings settings,
                                   MessageLine start_line, Instant start, const LauncherServices& services);

FrameEnd launcher_frame(ui::UiContext& context, LauncherWindow& window, const FrameInput& input,
                        const LauncherServices& services);

}  // namespace varlo
