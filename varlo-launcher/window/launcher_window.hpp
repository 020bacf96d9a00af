#pragma once

// The launcher window as the program runs it: the window loop (window_loop.hpp)
// around launcher_frame, over the program's own services: the account,
// news and download workers against the launcher's backend, the visible-
// window check on the kept X connection, the window's rectangle, desktop
// shortcuts, the server app started as `<launcher folder>/varlo-launcher
// --server` (after a self-update the running file's own name is a deleted
// file), and the restart into an updated launcher. It runs until the user
// quits, the started game shows its window (or 30 s pass), or the capture
// was saved; a failing window or renderer gives its text.
// Entry points: run_launcher_window, program_launcher_services.

#include <filesystem>

#include "platform/result.hpp"
#include "varlo-launcher/launcher_windows.hpp"
#include "varlo-launcher/window/launcher_state.hpp"
#include "varlo-launcher/window/window_loop.hpp"

namespace varlo {

// `window_rect` reads the session's window.
LauncherServices program_launcher_services(const WindowSession& session);

Status run_launcher_window(LauncherWindowStart start);

}  // namespace varlo
