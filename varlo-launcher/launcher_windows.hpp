#pragma once

// The launcher's two windows as launcher_main opens them: the launcher
// window (the default mode, --capture, a failed --launch) and the server
// app (--server). A window that cannot be made or fails returns the
// system's text, which launcher_main makes fatal. The program hands in its
// windows (main/main.cpp); tests hand in their own.
// Entry points: LauncherWindowStart, LauncherWindows.

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/result.hpp"
#include "varlo-launcher/message_line.hpp"
#include "varlo-launcher/panel_cfg.hpp"

namespace varlo {

struct LauncherWindowStart {
    std::filesystem::path launcher_folder;
    PanelSettings settings;  // handed over; the window saves them
    MessageLine start_line;
    std::optional<std::filesystem::path> capture;
};

struct LauncherWindows {
    std::function<Status(LauncherWindowStart start)> launcher_window;
    std::function<Status(const std::filesystem::path& launcher_folder,
                         const std::optional<std::filesystem::path>& capture)>
        server_app;
};

}  // namespace varlo
