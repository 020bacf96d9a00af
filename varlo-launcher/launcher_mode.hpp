#pragma once

// What one run of the launcher does, read from its arguments: the first
// argument picks the mode (exact comparison, letter case counts), the ones
// after it that the mode uses follow, and the rest is ignored.
//   --install <build folder>   install a local build
//   --version                  print the own version text
//   --shortcuts                make the desktop shortcuts
//   --launch [editor]          start the game, no window
//   --server [--capture file]  the server app
//   --capture file             the launcher window saving one frame
//   anything else, or nothing  the launcher window
// Entry points: LauncherMode, launcher_mode, runs_self_update. Pure.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "varlo-launcher/panel_cfg.hpp"

namespace varlo {

struct InstallMode {
    std::optional<std::filesystem::path> build_folder;
    friend bool operator==(const InstallMode&, const InstallMode&) = default;
};
struct VersionMode {
    friend bool operator==(const VersionMode&, const VersionMode&) = default;
};
struct ShortcutsMode {
    friend bool operator==(const ShortcutsMode&, const ShortcutsMode&) = default;
};
struct LaunchMode {
    LaunchTarget target = LaunchTarget::game;
    friend bool operator==(const LaunchMode&, const LaunchMode&) = default;
};
struct ServerAppMode {
    std::optional<std::filesystem::path> capture;
    friend bool operator==(const ServerAppMode&, const ServerAppMode&) = default;
};
// `--capture`: the window without the self-update before it.
struct CaptureMode {
    std::optional<std::filesystem::path> capture;
    friend bool operator==(const CaptureMode&, const CaptureMode&) = default;
};
struct WindowMode {
    friend bool operator==(const WindowMode&, const WindowMode&) = default;
};

using LauncherMode =
    std::variant<InstallMode, VersionMode, ShortcutsMode, LaunchMode, ServerAppMode, CaptureMode, WindowMode>;

LauncherMode launcher_mode(std::span<const std::string> arguments);

// The modes that start something run the self-update first.
bool runs_self_update(const LauncherMode& mode);

}  // namespace varlo
